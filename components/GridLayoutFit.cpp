// Fitting a read layout to a grid and its data set. Apart from the layout text itself, so that
// the layout reader's fuzz target builds without the data layer.

#include "components/GridLayout.h"
#include "platform/data/DataSet.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QWidget>

namespace GridLayout {

namespace {

QString key(const grid::Column &c)
{
    return c.fieldName.toUpper();
}

QSet<QString> fieldsOf(const QList<grid::Column> &columns)
{
    QSet<QString> out;
    for (const grid::Column &c : columns)
        out.insert(key(c));
    return out;
}

// The columns of `designed` whose field none of `columns` shows and `wanted` accepts, each
// passed through `as`.
template <typename Wanted, typename As>
void appendMissing(QList<grid::Column> &columns, const QList<grid::Column> &designed, Wanted wanted, As as)
{
    const QSet<QString> held = fieldsOf(columns);
    for (const grid::Column &c : designed)
        if (!c.fieldName.isEmpty() && !held.contains(key(c)) && wanted(c))
            columns.append(as(c));
}

bool hasFields(const db::DataSet *dataSet)
{
    return dataSet && !dataSet->fields().isEmpty();
}

const grid::Column *find(const QList<grid::Column> &columns, const QString &field)
{
    for (const grid::Column &c : columns)
        if (c.fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

} // namespace

bool FitsDataSet(const QList<grid::Column> &columns, const db::DataSet *dataSet)
{
    // A layout that shows no column would leave the user an empty grid with no way back.
    bool shows = false;
    for (const grid::Column &c : columns)
        if (c.visible && !c.fieldName.isEmpty() && (!hasFields(dataSet) || dataSet->findField(c.fieldName)))
            shows = true;
    return shows;
}

std::optional<QList<grid::Column>> FitLayout(const QList<grid::Column> &stored, const QList<grid::Column> &designed,
                                             const db::DataSet *dataSet, int maxWidth)
{
    const bool byFields = hasFields(dataSet);
    QList<grid::Column> out;
    for (grid::Column c : stored) {
        if (byFields && !dataSet->findField(c.fieldName))
            continue;
        // A shown column no one could see or reach takes its designed width; a hidden one keeps
        // a width below 1 (a negative one keeps it out of stretching).
        if ((c.visible && c.width < 1) || c.width > maxWidth) {
            const grid::Column *d = find(designed, c.fieldName);
            c.width = d && d->width >= 1 && d->width <= maxWidth ? d->width : grid::Column().width;
        }
        out.append(c);
    }
    if (out.isEmpty())
        return std::nullopt;
    appendMissing(out, designed, [](const grid::Column &) { return true; }, [](const grid::Column &c) { return c; });
    if (!FitsDataSet(out, dataSet))
        return std::nullopt;
    return out;
}

QList<grid::Column> Merged(const QList<grid::Column> &columns, const QList<grid::Column> &kept,
                           const std::function<bool(const grid::Column &)> &keep)
{
    QList<grid::Column> out = columns;
    qsizetype after = -1; // where the kept column before the next one was written; -1: none yet
    for (const grid::Column &k : kept) {
        if (k.fieldName.isEmpty())
            continue;
        qsizetype at = -1;
        for (qsizetype i = 0; i < out.size() && at < 0; ++i)
            if (out[i].fieldName.compare(k.fieldName, Qt::CaseInsensitive) == 0)
                at = i;
        if (at >= 0) {
            after = at;
        } else if (keep(k)) {
            after = after < 0 ? out.size() : after + 1;
            out.insert(after, k);
        }
    }
    return out;
}

QList<grid::Column> ForSaving(const QList<grid::Column> &columns, const QList<grid::Column> &designed,
                              const QList<grid::Column> &kept, const db::DataSet *dataSet)
{
    const bool byFields = hasFields(dataSet);
    const auto held = [&](const grid::Column &c) { return !byFields || dataSet->findField(c.fieldName); };
    QList<grid::Column> out = columns;
    // A designed column the data set holds but no column shows was taken away by the user; one
    // whose field this data set lacks is not the user's doing.
    appendMissing(out, designed, held, [](grid::Column c) {
        c.visible = false;
        c.defaultVisible = false;
        return c;
    });
    // What was stored for fields this data set lacks is not this grid's to change.
    return Merged(out, kept, [&](const grid::Column &c) { return !held(c); });
}

namespace {

// As the grid tells fields: "nazev" and NAZEV are two.
QStringList fieldSet(const QList<grid::Column> &columns)
{
    QStringList out;
    for (const grid::Column &c : columns)
        out << c.fieldName;
    out.sort();
    return out;
}

} // namespace

void LeftColumns::Remember(const QList<grid::Column> &columns)
{
    if (columns.isEmpty())
        return;
    const QStringList fields = fieldSet(columns);
    fSets.removeIf([&](const QList<grid::Column> &s) { return fieldSet(s) == fields; });
    fSets.append(columns);
}

std::optional<QList<grid::Column>> LeftColumns::For(const QList<grid::Column> &fresh) const
{
    const QStringList fields = fieldSet(fresh);
    for (const QList<grid::Column> &s : fSets)
        if (fieldSet(s) == fields)
            return s;
    return std::nullopt;
}

bool SameLayout(const QList<grid::Column> &a, const QList<grid::Column> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].fieldName != b[i].fieldName || a[i].width != b[i].width || a[i].visible != b[i].visible
            || a[i].title != b[i].title)
            return false;
    return true;
}

int MaxColumnWidth(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return 4 * (screen ? qMax(1, screen->geometry().width()) : 1920);
}

} // namespace GridLayout
