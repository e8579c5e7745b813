#pragma once

// Data sets: records buffered on the client with a current record, navigation, bookmarks,
// locate, fields and a controls switch that grids watch. SqlDataSet reads a select through a
// query and fetches on demand; MemDataSet holds records of its own with index definitions and
// a record filter.

#include "platform/data/Field.h"
#include "platform/data/Query.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace db {

struct Bookmark {
    quint64 id = 0;
    bool isValid() const { return id != 0; }
    bool operator==(const Bookmark &o) const { return id == o.id; }
};

enum class LocateOption { CaseInsensitive = 1, PartialKey = 2 };
Q_DECLARE_FLAGS(LocateOptions, LocateOption)

enum class DataSetState { Inactive, Browse, Edit, Insert };

class DataSet : public QObject, public FieldOwner {
    Q_OBJECT
public:
    explicit DataSet(QObject *parent = nullptr);
    ~DataSet() override;

    void open();
    void close();
    bool active() const { return fState != DataSetState::Inactive; }
    void setActive(bool active) { active ? open() : close(); }
    DataSetState state() const { return fState; }

    // Navigation. Eof is set by a move past the last record (the last stays current), bof by a
    // move before the first; both hold for an empty data set.
    void first();
    void last();
    void next();
    void prior();
    int moveBy(int distance);
    bool eof() const { return fEof; }
    bool bof() const { return fBof; }
    bool isEmpty() const;
    // 1-based number of the current record; 0 when there is none.
    int recNo() const { return fCurrent < 0 ? 0 : fCurrent + 1; }
    void setRecNo(int recNo);
    // Records on the client (all of them once everything is fetched).
    int recordCount() const { return int(fView.size()); }
    virtual void fetchAll();
    bool allFetched() const { return fAllFetched; }

    Bookmark bookmark() const;
    bool bookmarkValid(const Bookmark &bookmark) const;
    void gotoBookmark(const Bookmark &bookmark);

    // Moves to the first record whose fields (names joined by ';') equal the values; the current
    // record stays when none does.
    bool locate(const QString &keyFields, const QVariantList &values, LocateOptions options = {});
    bool locate(const QString &keyField, const QVariant &value, LocateOptions options = {})
    {
        return locate(keyField, QVariantList{value}, options);
    }
    // The same by the fields themselves (of this data set), whatever their names hold.
    bool locate(const QList<Field *> &keyFields, const QVariantList &values, LocateOptions options = {});
    bool locate(Field *keyField, const QVariant &value, LocateOptions options = {})
    {
        return locate(QList<Field *>{keyField}, QVariantList{value}, options);
    }

    // Controls (grids) stop following changes until every disable is matched by an enable.
    void disableControls() { ++fDisableCount; }
    void enableControls();
    bool controlsDisabled() const { return fDisableCount > 0; }

    // Reads the records again and keeps the current record number.
    virtual void refresh();

    int fieldCount() const { return int(fFields.size()); }
    Field *field(int index) const { return fFields[size_t(index)].get(); }
    QList<Field *> fields() const;
    Field *findField(const QString &name) const;
    Field *fieldByName(const QString &name) const;

    // Editing (MemDataSet; a SQL data set is read-only).
    virtual void append();
    virtual void edit();
    virtual void post();
    virtual void cancel();
    virtual void deleteRecord();
    bool readOnly() const { return fReadOnly; }
    void setReadOnly(bool readOnly) { fReadOnly = readOnly; }

    // Record filter, applied while filtered is set; the function reads the record through the
    // data set's fields. The tag tells whose filter it is.
    using FilterFunction = std::function<bool(DataSet &)>;
    void setOnFilterRecord(FilterFunction filter, const void *tag = nullptr);
    bool hasFilter() const { return bool(fFilter); }
    const void *filterTag() const { return fFilterTag; }
    bool filtered() const { return fFiltered; }
    void setFiltered(bool filtered);

    QVariant fieldValue(int index) const override;
    void setFieldValue(int index, const QVariant &value) override;
    DataSet *ownerDataSet() override { return this; }

    QString raiserName() const;

    // For views that read records by position (DataSetRows.cpp); the cursor does not move.
    // Fetches records up to the 0-based position; true when a record is there.
    bool fetchUpTo(int position);
    // A field's value in the fetched record at a 0-based position; null outside the records.
    QVariant valueAt(int position, int fieldIndex) const;
    friend class DrawnRecordScope;

signals:
    // The records or the current record changed (sent only while controls are enabled).
    void dataChanged();
    void activeChanged(bool active);
    // The records were put in a new order or filtered: positions read before no longer hold.
    void viewRebuilt();
    // Sent by a data set that reads a database as its destruction begins, while it is still open
    // and whole (views save what they keep of it).
    void aboutToBeDestroyed();

protected:
    struct Record {
        quint64 id = 0;
        QVector<QVariant> values;
        bool deleted = false;
    };

    // Subclasses: make the fields and start reading; read up to `count` further records
    // (all when count < 0) into fRecords through addRecord, setting fAllFetched at the end.
    virtual void doOpen() = 0;
    virtual void doClose() {}
    virtual void fetchMore(int count) = 0;

    void defineFields(const std::vector<FieldDef> &defs);
    Record &addRecord(QVector<QVariant> values);
    // Rebuilds the visible order (filter and index) and keeps the current record if it is visible.
    void rebuildView();
    virtual void sortView(std::vector<Record *> &view) { Q_UNUSED(view); }
    bool accepts(Record *record);
    void changed();
    void setCurrent(int index);
    bool ensureFetched(int index);
    Record *currentRecord() const { return fCurrent >= 0 ? fView[size_t(fCurrent)] : nullptr; }
    void checkActive() const;

    std::deque<Record> fRecords;
    std::vector<Record *> fView;
    std::vector<std::unique_ptr<Field>> fFields;
    bool fAllFetched = false;
    bool fReadOnly = false;
    DataSetState fState = DataSetState::Inactive;
    QVector<QVariant> fEditBuffer;
    Record *fInserted = nullptr;

private:
    int fCurrent = -1;
    bool fEof = true;
    bool fBof = true;
    int fDisableCount = 0;
    bool fPendingChange = false;
    quint64 fNextId = 1;
    FilterFunction fFilter;
    const void *fFilterTag = nullptr;
    bool fFiltered = false;
    Record *fFilterRecord = nullptr;
};

// A select run on a database: the select text as lines, with its ORDER BY and WHERE read and
// replaced, parameters, fetching on demand and the record count asked of the server.
class SqlDataSet : public DataSet, public TransactionUser {
    Q_OBJECT
public:
    explicit SqlDataSet(QObject *parent = nullptr);
    ~SqlDataSet() override;

    Database *database() const { return fQuery.database(); }
    void setDatabase(Database *database);
    // Transaction of the reads; the database's default transaction when none is set.
    Transaction *transaction() const { return fQuery.transaction(); }
    void setTransaction(Transaction *transaction);
    // Transaction of writes made for this data set; the database's default update transaction.
    Transaction *updateTransaction() const;
    void setUpdateTransaction(Transaction *transaction) { fUpdateTransaction = transaction; }

    QStringList selectSQL() const { return fSelectSQL; }
    QString selectText() const { return fSelectSQL.join(QLatin1Char('\n')); }
    void setSelectSQL(const QStringList &lines);
    void setSelectSQL(const QString &text);

    QString orderClause() const;
    void setOrderClause(const QString &clause);
    QString mainWhereClause() const;
    void setMainWhereClause(const QString &clause);

    int paramCount() const { return fQuery.paramCount(); }
    Param &param(int index) { return fQuery.param(index); }
    Param *findParam(const QString &name) { return fQuery.findParam(name); }
    Param &paramByName(const QString &name) { return fQuery.paramByName(name); }

    // Rows the select gives, counted by the server.
    qint64 recordCountFromServer();
    void refresh() override;

    void transactionEnding() override;

protected:
    void doOpen() override;
    void doClose() override;
    void fetchMore(int count) override;

private:
    QPointer<Transaction> fUpdateTransaction;
    QStringList fSelectSQL;
    Query fQuery;
    Transaction *fOpenTransaction = nullptr;
};

struct IndexDef {
    QString name;
    QString fields;          // names joined by ';'
    QString caseInsFields;   // fields compared ignoring case
    QString descFields;      // fields sorted in descending order
};

// Records held in memory, with index definitions for ordering and the record filter.
class MemDataSet : public DataSet {
    Q_OBJECT
public:
    explicit MemDataSet(QObject *parent = nullptr);

    // Field definitions used by the next open.
    void addFieldDef(const FieldDef &def) { fFieldDefs.push_back(def); }
    void clearFieldDefs() { fFieldDefs.clear(); }
    // Opens with the field definitions and no records.
    void createDataSet();

    QList<IndexDef> &indexDefs() { return fIndexDefs; }
    const IndexDef *findIndexDef(const QString &name) const;
    void addIndexDef(const IndexDef &def);
    const QString &indexName() const { return fIndexName; }
    // Orders the records by a defined index; an empty name keeps the order of insertion.
    void setIndexName(const QString &name);
    // Orders by fields directly (names joined by ';').
    const QString &indexFieldNames() const { return fIndexFieldNames; }
    void setIndexFieldNames(const QString &names);

    // Adds one record with the values in field order.
    void appendRecord(const QVariantList &values);
    void emptyDataSet();

protected:
    void doOpen() override;
    void fetchMore(int count) override;
    void sortView(std::vector<Record *> &view) override;

private:
    std::vector<FieldDef> fFieldDefs;
    QList<IndexDef> fIndexDefs;
    QString fIndexName;
    QString fIndexFieldNames;
};

} // namespace db

Q_DECLARE_OPERATORS_FOR_FLAGS(db::LocateOptions)
