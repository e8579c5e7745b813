// Fitting a read layout to a grid and its data set. Apart from the layout text itself, so that
// the layout reader's fuzz target builds without the data layer.

#include "components/GridLayout.h"
#include "platform/data/DataSet.h"

#include <QSet>

namespace GridLayout {

namespace {

QSet<QString> fieldsOf(const QList<grid::Column> &columns)
{
    QSet<QString> out;
    for (const grid::Column &c : columns)
        out.insert(c.fieldName.toUpper());
    return out;
}

// The columns of `designed` whose field none of `columns` shows, each passed through `as`.
template <typename As>
void appendMissing(QList<grid::Column> &columns, const QList<grid::Column> &designed, As as)
{
    const QSet<QString> held = fieldsOf(columns);
    for (const grid::Column &c : designed)
        if (!c.fieldName.isEmpty() && !held.contains(c.fieldName.toUpper()))
            columns.append(as(c));
}

} // namespace

bool FitsDataSet(const QList<grid::Column> &columns, const db::DataSet *dataSet)
{
    if (columns.isEmpty())
        return false;
    if (!dataSet || dataSet->fields().isEmpty())
        return true;
    for (const grid::Column &c : columns)
        if (!c.fieldName.isEmpty() && dataSet->findField(c.fieldName))
            return true;
    return false;
}

std::optional<QList<grid::Column>> FitLayout(const QList<grid::Column> &stored, const QList<grid::Column> &designed,
                                             const db::DataSet *dataSet)
{
    const bool byFields = dataSet && !dataSet->fields().isEmpty();
    QList<grid::Column> out;
    for (const grid::Column &c : stored)
        if (!byFields || dataSet->findField(c.fieldName))
            out.append(c);
    if (out.isEmpty())
        return std::nullopt;
    appendMissing(out, designed, [](const grid::Column &c) { return c; });
    return out;
}

QList<grid::Column> WithDesignedHidden(const QList<grid::Column> &columns, const QList<grid::Column> &designed)
{
    QList<grid::Column> out = columns;
    appendMissing(out, designed, [](grid::Column c) {
        c.visible = false;
        c.defaultVisible = false;
        return c;
    });
    return out;
}

} // namespace GridLayout
