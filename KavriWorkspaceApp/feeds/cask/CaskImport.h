#pragma once

#include "feeds/cask/CaskBottle.h"
#include "feeds/cask/SheetRows.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

// Reads a Whiskystats collection export, the spreadsheet (.xlsx) or a text table (.csv,
// .txt), into bottles, and folds an import into the collection. A spreadsheet's parts come
// out of the package through unzip, bounded in time and size, and are parsed off the main
// thread. Nothing is written here: the collection changes when the pane stores `merge`.
namespace CaskImport {

using Table = SheetRows::Table;

struct Result {
    QList<CaskBottle> bottles; // one per Whisky ID, in order of first appearance; never empty
    qint64 total = 0;          // the quantities of every row that gave a bottle
    qint64 skipped = 0;        // rows after the header that hold something but no Whisky ID
    friend bool operator==(const Result &, const Result &) = default;
};

struct Failure {
    enum class Kind { unreadable, noHeader, noRows };
    Kind kind = Kind::unreadable;
    QString text; // why, for `unreadable`
    // The sentence the pane shows.
    QString description() const;
    friend bool operator==(const Failure &, const Failure &) = default;
};

// The unpacked size of one part, at most; the runner keeps one byte more to tell.
inline constexpr qsizetype partCap = 20'000'000;
inline constexpr double unzipSeconds = 60;
// A text table is read whole up to this size.
inline constexpr qint64 textCap = 50'000'000;

// Where unzip is; tests give another tool.
struct Seams {
    QString unzip = QStringLiteral("/usr/bin/unzip");
};

// The export at `path`, by its extension; throws Failure.
QCoro::Task<Result> read(QString path, Seams seams = {});
// The imported bottles in their order, each keeping the id of the first current bottle of
// its Whisky ID; current bottles of other whiskies are gone.
QList<CaskBottle> merge(const QList<CaskBottle> &imported, const QList<CaskBottle> &into);

// The first worksheet of the spreadsheet; throws Failure.
QCoro::Task<Table> xlsxRows(QString path, Seams seams = {});
// The rows of a text table split at ";" or "," (whichever the first line has more of, "," on
// a tie), with quotes; fields are not trimmed.
Table csvRows(const QString &text);
// The bottles of a table with a "WBID" header; throws Failure.
Result bottles(const Table &table);
// "yyyy-MM-dd" of a cell that starts with a day so written or is a spreadsheet day number.
std::optional<QString> isoDate(const QString &cell);

// One part of the package; throws Failure.
QCoro::Task<QByteArray> unzip(QString path, QString part, Seams seams = {});
// The part of the workbook's first sheet; "xl/worksheets/sheet1.xml" when it cannot be told.
QCoro::Task<QString> firstSheetPath(QString path, Seams seams = {});
// The first sheet's part as the workbook and its relationships name it; none when they do not.
std::optional<QString> sheetTarget(const QString &workbook, const QString &relationships);

} // namespace CaskImport
