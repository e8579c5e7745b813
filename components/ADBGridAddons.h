#pragma once

// Record marking of the first-generation grid: marks are rows of a selection table per user
// and record key; the grid's select shows them through a Boolean field.

#include <QColor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QToolBar;
class QToolButton;

namespace db {
class Field;
class Query;
class SqlDataSet;
}

namespace ADBGrid {
class TADBGrid;
}

namespace ADBGridAddons {

extern bool SelectionEnabled;
extern QString SelectionUserLogin;
extern QColor SelectedRowColor;
extern int ToggleMarkImageIndex;
extern int MarkAllImageIndex;
extern int UnmarkAllImageIndex;

// The question before unmarking all records (a different one for stock movements).
extern const QString kUnmarkAllQuestion;
extern const QString kUnmarkAllStockQuestion;

class TSloupecAHodnota {
public:
    QString Sloupec;
    QString Hodnota;
    void Assign(const TSloupecAHodnota &source)
    {
        Sloupec = source.Sloupec;
        Hodnota = source.Hodnota;
    }
};

class TSelectionProperties : public QObject {
    Q_OBJECT
public:
    explicit TSelectionProperties(QObject *AOwner);
    ~TSelectionProperties() override;

    void Assign(const TSelectionProperties &source);

    // The drawn (or current) record is marked.
    bool IsSelected(db::Field *pColumnField) const;
    bool AddMenuControls(QToolBar *pToolBar, QMenu *pMainMenu);

    void ToggleMarkExecute() { ApplyMarking(0); }
    void MarkAllVisibleExecute() { ApplyMarking(2); }
    void UnmarkAllExecute() { ApplyMarking(3); }
    // 0 toggle the current record, 1 toggle every record, 2 mark every record, 3 unmark all.
    void ApplyMarking(int mode);

    QList<QAction *> actions() const { return fvActions; }

    bool Pouzij = false;
    QString TabulkaVyberu;
    QString SloupecOznacujiciVyber;
    QString SloupecPrimarnihoKlice;
    TSloupecAHodnota *ZpresnujiciUdaje;
    QPointer<QToolButton> ToolButton;
    QPointer<QMenu> PolozkaMenu;
    // Where the login of the marks comes from; SelectionUserLogin when not set.
    std::function<QString()> UserLoginSource;

private:
    QString userLogin() const { return UserLoginSource ? UserLoginSource() : SelectionUserLogin; }
    void MarkRecord(bool mark, db::SqlDataSet &ds, db::Query &q);
    void ExecMarkSql(const QString &sql, db::SqlDataSet &ds, db::Query &q);

    QObject *fvOwner;
    QObject *fvActionList = nullptr;
    QList<QAction *> fvActions;
    bool fvBusy = false;
};

} // namespace ADBGridAddons
