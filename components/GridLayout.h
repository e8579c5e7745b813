#pragma once

// The stored column layout of a grid as text (KVOR$PARAMS.VALUE_M): a version line, then one
// line per column with its field, title, width, visibility and alignments, tab-separated, in
// ASCII with escapes. Both grid generations read and write this form.

#include "platform/grid/DataGrid.h"

#include <functional>
#include <optional>

namespace db {
class DataSet;
}

namespace GridLayout {

constexpr const char *kVersionLine = "KVORGRID 1";
constexpr int kMaxText = 256 * 1024;
constexpr int kMaxColumns = 1000;

// withFlags adds the second generation's AllowResize, WordWrap and UserVisible to each line.
QString WriteLayout(const QList<grid::Column> &columns, bool withFlags = false);
// The columns of a stored text; nothing when any part of it is wrong (the whole text is
// checked before a caller applies anything).
std::optional<QList<grid::Column>> ReadLayout(const QString &text);
// A read layout can stand for the grid's columns: one of its shown columns shows a field of the
// data set (any does while the data set has no fields to tell by).
bool FitsDataSet(const QList<grid::Column> &columns, const db::DataSet *dataSet);
// A stored layout fitted to the grid it is applied to: its columns whose field the data set
// lacks are dropped (all stay while the data set has no fields to tell by), the rest keep their
// order and settings, and the designed columns whose field it does not hold follow as designed.
// A column shown with a width below 1 or above maxWidth takes its designed width. Nothing when
// none of its columns is left (another grid's layout, or an empty one) or none would show.
std::optional<QList<grid::Column>> FitLayout(const QList<grid::Column> &stored, const QList<grid::Column> &designed,
                                             const db::DataSet *dataSet, int maxWidth);
// `columns`, and each column of `kept` whose field they lack and `keep` accepts, as kept, after
// the column of `kept` before it that is among the result (at the end when there is none).
QList<grid::Column> Merged(const QList<grid::Column> &columns, const QList<grid::Column> &kept,
                           const std::function<bool(const grid::Column &)> &keep);
// The columns to store: the grid's own; the designed columns whose field the data set holds but
// no column shows, hidden, so that a column the user took away stays away when the layout is
// fitted again; and the columns of the stored layout `kept` whose field the data set lacks, as
// stored (a save keeps what it cannot see).
QList<grid::Column> ForSaving(const QList<grid::Column> &columns, const QList<grid::Column> &designed,
                              const QList<grid::Column> &kept, const db::DataSet *dataSet);
// The columns a grid showed for each set of fields it left: a data set switched back to fields
// it had shows them as they were.
class LeftColumns {
public:
    void Remember(const QList<grid::Column> &columns);
    // The columns last shown for the fields of `fresh` (any order), nothing when none were.
    std::optional<QList<grid::Column>> For(const QList<grid::Column> &fresh) const;

private:
    QList<QList<grid::Column>> fSets;
};

// Same fields in the same order with the same width, visibility and title.
bool SameLayout(const QList<grid::Column> &a, const QList<grid::Column> &b);
// Four times the width of the widget's screen: no stored column is shown wider.
int MaxColumnWidth(const QWidget *widget);

} // namespace GridLayout
