#pragma once

// The column manager of the first-generation grid: the user picks and orders the visible
// columns, or asks for the designed layout.

#include "platform/forms/Form.h"

class QKeyEvent;
class QListWidget;

namespace db {
class Field;
}
namespace grid {
struct Column;
class DataGrid;
}
namespace ADBGrid {
class TADBGrid;
}

// What a list item of the manager stands for.
class TACol {
public:
    explicit TACol(const db::Field &pField);
    explicit TACol(const grid::Column &pColumn);
    QString GetListText() const;

    QString FieldName;
    QString DisplayName;
};

class TfrmColumnManager : public forms::Form {
    Q_OBJECT
public:
    explicit TfrmColumnManager(QWidget *AOwner = nullptr, grid::DataGrid *pGrid = nullptr);
    ~TfrmColumnManager() override;

    bool fvDefault = false;

    Q_INVOKABLE void FormShow(QObject *sender);
    Q_INVOKABLE void FormKeyDown(QObject *sender, QKeyEvent *event);
    Q_INVOKABLE void FormCloseQuery(QObject *sender, bool *canClose);
    Q_INVOKABLE void btnAddClick(QObject *sender);
    Q_INVOKABLE void btnRemClick(QObject *sender);
    Q_INVOKABLE void btnUpClick(QObject *sender);
    Q_INVOKABLE void btnDownClick(QObject *sender);
    Q_INVOKABLE void btnDefaultClick(QObject *sender);

private:
    void clearLists();

    grid::DataGrid *fvGrid;
    QListWidget *listAll;
    QListWidget *listVis;
};
