#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The readers of a spreadsheet's XML parts: the shared strings, and one worksheet as a table
// of rows of cell texts in column order. Cells a row leaves out before a present cell become
// empty texts; a cell whose place is already taken is dropped. XML that breaks off ends the
// reading and what was read counts, as do the rows read before a cap is reached. Formulas are never read, inline strings are. Pure.
namespace SheetRows {

// A worksheet gives at most this many rows, its header included.
inline constexpr qsizetype maxRows = 10000;
// Columns run from A to XFD.
inline constexpr int maxColumns = 16384;
// A worksheet gives at most this many cells, the empty ones before a cell included: 30
// columns of 10,000 rows, five times what an export holds, and a bound on what a few
// far-right cells per row can make.
inline constexpr qsizetype maxCells = 300'000;

using Table = QList<QStringList>;

// Each shared string: the text of all "t" elements in its "si", joined.
QStringList sharedStrings(const QByteArray &xml);
// The worksheet's rows; a cell of type "s" holding an index of `shared` reads as that string.
Table read(const QByteArray &xml, const QStringList &shared);
// The column of a cell reference ("C5" is 2); none unless it is one to three capital letters
// and digits, below XFE.
std::optional<int> column(QStringView reference);

} // namespace SheetRows
