#pragma once

// How a title click rewrites a grid's select statement: only the final ORDER BY changes. The
// first-generation grid and later grids share these rules.

#include <QString>
#include <QStringList>

namespace GridSortRules {

// Sort modes.
constexpr int kAscending = 0;
constexpr int kDescending = 1;
constexpr int kToggle = 2;

// The select without quotes, line breaks and double blanks, from SELECT up to its final
// ORDER BY (for telling whether a statement changed).
QString SelectWithoutOrderBy(const QString &select);

// The sort key a field's origin ("ALIAS.COLUMN", or several joined by commas) or name gives:
// checked names, quoted where they are not plain, joined by ", ". A "." or "," inside quotes is
// part of a name. Empty for an empty origin; an Exception for a name that cannot be one.
QString SortKey(const QString &origin);

// A name "ALIAS.COLUMN" in its parts, split at dots outside quotes: a quoted part as written,
// any other upper-cased.
QStringList NameParts(const QString &name);

// Pieces of text at commas outside brackets, literals and comments, trimmed.
QStringList SplitTopLevel(const QString &text);
// True when the statement joins selects with UNION (outside literals and comments).
bool HasUnion(const QString &select);
// 1-based position of the first select's item that gives the field (by its alias or column);
// 0 when none does.
int UnionItemPosition(const QString &select, const QString &fieldName, const QString &key);

struct Rewrite {
    QString select;
    bool sortAZ = true;
};
// The select ordered by key in the mode, keeping up to two former keys (see the grid's sort).
Rewrite RewriteOrderBy(const QString &select, const QString &key, int mode);

} // namespace GridSortRules
