#pragma once

// A statement with :NAME parameters, run on a database in a transaction. A select keeps its
// cursor open and offers the current row through fields; other statements report the rows
// they changed. Values always travel as bound parameters, never inside the statement text.

#include "platform/data/Database.h"
#include "platform/data/Field.h"
#include "platform/data/SqlText.h"

#include <atomic>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <memory>
#include <vector>

namespace db {

class Param {
public:
    explicit Param(QString name) : fName(std::move(name)) {}
    const QString &name() const { return fName; }
    const QVariant &value() const { return fValue; }
    bool isNull() const { return !fValue.isValid() || fValue.isNull(); }
    void setValue(const QVariant &value) { fValue = value; }
    void clear() { fValue = QVariant(); }
    QString asString() const { return fValue.toString(); }
    void setAsString(const QString &text) { fValue = text; }
    void setAsInt64(qint64 value) { fValue = value; }
    void setAsFloat(double value) { fValue = value; }
    // A date value (TDateTime) sent as a timestamp.
    void setAsDateTime(TDateTime value);
    void setAsDate(TDateTime value);

private:
    QString fName;
    QVariant fValue;
};

class Query : public QObject, public FieldOwner, public ConnectionUser, public TransactionUser {
    Q_OBJECT
public:
    explicit Query(QObject *parent = nullptr);
    ~Query() override;

    Database *database() const { return fDatabase; }
    void setDatabase(Database *database);
    // The query's transaction; the database's default transaction when none is set.
    Transaction *transaction() const;
    void setTransaction(Transaction *transaction);

    const QString &sql() const { return fSql; }
    void setSQL(const QString &sql);

    // Parameters in order of first appearance.
    int paramCount() const { return int(fParams.size()); }
    Param &param(int index) { return *fParams[size_t(index)]; }
    Param *findParam(const QString &name);
    // The parameter of that name (case-insensitive); DatabaseError when the statement has none.
    Param &paramByName(const QString &name);
    bool hasParam(const QString &name) { return findParam(name) != nullptr; }
    // Sets a parameter only when the statement has it.
    void setParamIfPresent(const QString &name, const QVariant &value);

    void prepare();
    bool prepared() const { return fImpl != nullptr; }
    void unprepare();

    // Runs the statement; a select opens its cursor on the first row.
    void execQuery();
    // Statements run by every query of the process (for benchmarks).
    static std::atomic<qint64> statementCounter;
    void close();
    bool open() const;
    bool eof() const { return fEof; }
    void next();

    int fieldCount() const { return int(fFields.size()); }
    Field *field(int index) const { return fFields[size_t(index)].get(); }
    Field *findField(const QString &name) const;
    Field *fieldByName(const QString &name) const;
    QList<Field *> fields() const;

    // Rows inserted, updated or deleted by the last run; DatabaseError when it cannot be told.
    qint64 rowsAffected() const;
    bool isSelect() const;

    // The current row (for data sets that buffer rows).
    const QVector<QVariant> &currentRow() const { return fRow; }
    // Reads the next row into `row`; false at the end (then the cursor is closed).
    bool fetchRow(QVector<QVariant> &row);
    std::vector<FieldDef> fieldDefs() const;

    QVariant fieldValue(int index) const override;
    void setFieldValue(int index, const QVariant &value) override;
    void connectionClosing() override;
    void transactionEnding() override;

    QString raiserName() const;

private:
    struct Impl;
    Database &requireDatabase() const;
    Transaction &requireTransaction() const;
    void closeCursor();
    void decodeRow(QVector<QVariant> &row);

    QPointer<Database> fDatabase;
    QPointer<Transaction> fTransaction;
    QString fSql;
    std::vector<std::unique_ptr<Param>> fParams;
    QList<sqltext::ParamRef> fRefs;
    std::vector<std::unique_ptr<Field>> fFields;
    std::unique_ptr<Impl> fImpl;
    QVector<QVariant> fRow;
    bool fEof = true;
    qint64 fRowsAffected = -1;
    Transaction *fCursorTransaction = nullptr;
};

} // namespace db
