#pragma once

// The stored column layout of a grid as text (KVOR$PARAMS.VALUE_M): a version line, then one
// line per column with its field, title, width, visibility and alignments, tab-separated, in
// ASCII with escapes. Both grid generations read and write this form.

#include "platform/grid/DataGrid.h"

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
// A read layout can stand for the grid's columns: it holds a column, and one of its columns
// shows a field of the data set (any does while the data set has no fields to tell by).
bool FitsDataSet(const QList<grid::Column> &columns, const db::DataSet *dataSet);
// A stored layout fitted to the grid it is applied to: its columns whose field the data set
// lacks are dropped (all stay while the data set has no fields to tell by), the rest keep their
// order and settings, and the designed columns whose field it does not hold follow as designed.
// Nothing when none of its columns is left (another grid's layout, or an empty one).
std::optional<QList<grid::Column>> FitLayout(const QList<grid::Column> &stored, const QList<grid::Column> &designed,
                                             const db::DataSet *dataSet);
// The columns to store: the grid's own, then the designed columns whose field it no longer
// shows in any column, hidden, so that a column the user took away stays away when the layout
// is fitted again.
QList<grid::Column> WithDesignedHidden(const QList<grid::Column> &columns, const QList<grid::Column> &designed);

} // namespace GridLayout
