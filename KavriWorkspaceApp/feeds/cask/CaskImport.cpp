/*
 * Turns a Whiskystats collection export into a list of CaskBottle. read chooses the route by file
 * extension. An .xlsx goes through unzip, which runs an external tool through ToolRunner, to fetch
 * the shared strings, the first sheet's path and the sheet itself. A .csv or .txt file is decoded
 * on the thread pool and split by csvRows. Both routes end in a Table that bottles() scans for a
 * WBID header, merging rows per Whisky ID and averaging their EUR purchase prices. Problems are
 * thrown as Failure, and merge carries over the ids of bottles already held.
 */
#include "feeds/cask/CaskImport.h"

#include "feeds/cask/WhiskyStats.h"
#include "foundation/PoolTask.h"
#include "platform/ToolRunner.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUuid>

#include <cmath>
#include <variant>

namespace CaskImport {

namespace {
// The sheet read when the workbook or its relationships cannot be unpacked or do not name a first
// sheet.
const QString kCaskDefaultSheet = QStringLiteral("xl/worksheets/sheet1.xml");

Failure unreadable(const QString &why)
{
    return Failure{Failure::Kind::unreadable, why};
}

// Lower case, letters and numbers only: "W.B. ID" and "\uFEFFwbid" both read "wbid".
QString headerName(const QString &cell)
{
    QString out;
    for (const QChar c : cell.toLower()) {
        if (c.isLetterOrNumber())
            out.append(c);
    }
    return out;
}

// The whole part of a cell's number, at least 1; 1 for a cell that is no number (or none
// that fits 64 bits).
qint64 importQuantity(const QString &cell)
{
    bool ok = false;
    const double value = cell.toDouble(&ok);
    // Worked cases: "2.7" gives 2, "0.5" and "abc" give 1, and "inf" fails isfinite and gives 1.
    // The upper bound keeps the cast inside qint64.
    if (!ok || !std::isfinite(value) || value < 1 || value >= 9.2e18)
        return 1;
    return std::max<qint64>(1, qint64(std::trunc(value)));
}

// The text table's bytes as text; a failure's sentence when they are no UTF-8.
std::variant<Table, Failure> textTable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return unreadable(file.errorString());
    // The size is checked before reading. Then at most textCap + 1 bytes are read, so a file that
    // grew after the check is still caught below.
    if (file.size() > textCap)
        return unreadable(QStringLiteral("the file is larger than 50 MB; is this a Whiskystats export?"));
    const QByteArray bytes = file.read(textCap + 1);
    if (bytes.size() > textCap)
        return unreadable(QStringLiteral("the file is larger than 50 MB; is this a Whiskystats export?"));
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(bytes);
    // The decoder records invalid UTF-8 as it converts, so its error flag is only meaningful after
    // the conversion above.
    if (decoder.hasError())
        return unreadable(QStringLiteral("the file is not UTF-8 text."));
    return csvRows(text);
}
} // namespace

QString Failure::description() const
{
    switch (kind) {
    case Kind::unreadable:
        return QStringLiteral("Could not read the file: ") + text;
    case Kind::noHeader:
        return QStringLiteral("No WBID column found: this does not look like a Whiskystats collection export.");
    case Kind::noRows:
        return QStringLiteral("The export has no bottles with a Whiskybase ID.");
    }
    // Reached only for a kind outside the listed ones.
    return text;
}

QCoro::Task<Result> read(QString path, Seams seams)
{
    const QString extension = QFileInfo(path).suffix().toLower();
    Table table;
    // The suffix was lower-cased, so ".XLSX" takes this route too.
    if (extension == u"xlsx") {
        auto reading = xlsxRows(path, seams);
        table = co_await std::move(reading);
    } else if (extension == u"csv" || extension == u"txt") {
        // The file is read off the main thread. Its failure comes back as a value and is rethrown
        // here, on the coroutine's side.
        auto reading = onThreadPool<std::variant<Table, Failure>>([path] { return textTable(path); });
        std::variant<Table, Failure> read = co_await std::move(reading);
        if (const Failure *failure = std::get_if<Failure>(&read))
            throw *failure;
        table = std::get<Table>(std::move(read));
    } else {
        throw unreadable(QStringLiteral("only .xlsx and .csv are supported"));
    }
    // bottles may throw noHeader or noRows; these reach read's caller unchanged.
    co_return bottles(table);
}

QList<CaskBottle> merge(const QList<CaskBottle> &imported, const QList<CaskBottle> &into)
{
    // Example: into holds two bottles of whisky A with ids x and y, and imported holds A with id
    // z. The imported bottle takes x. Imported whiskies absent from into keep their own ids.
    QHash<QString, QString> held; // Whisky ID -> the id of its first current bottle
    for (const CaskBottle &bottle : into) {
        if (!held.contains(bottle.whiskyId))
            held.insert(bottle.whiskyId, bottle.id);
    }
    QList<CaskBottle> out = imported;
    for (CaskBottle &bottle : out)
        bottle.id = held.value(bottle.whiskyId, bottle.id);
    return out;
}

QCoro::Task<QByteArray> unzip(QString path, QString part, Seams seams)
{
    // unzip reads a leading "-" as an option and "*", "?" and "[" as patterns.
    static const QRegularExpression pattern(QStringLiteral("[*?\\[]"));
    const QString file = QFileInfo(path).absoluteFilePath();
    // The absolute path and the part are passed as plain arguments, so neither may begin with "-"
    // and the part may carry no pattern characters.
    if (part.startsWith(u'-') || file.startsWith(u'-') || part.contains(pattern))
        throw unreadable(QStringLiteral("unexpected part name in the workbook"));
    ToolRun run;
    run.program = seams.unzip;
    // "-p" makes unzip write the part's bytes to standard output, which becomes result.output.
    run.arguments = {QStringLiteral("-p"), file, part};
    run.timeoutSeconds = unzipSeconds;
    // One byte over the cap lets an oversized part be told apart from one of exactly partCap
    // bytes.
    run.maxOutputBytes = partCap + 1;
    auto running = ToolRunner::run(run);
    const ToolResult result = co_await std::move(running);
    switch (result.end) {
    case ToolResult::End::notStarted:
        throw unreadable(QStringLiteral("unzip could not be started (%1).").arg(seams.unzip));
    case ToolResult::End::capped:
        throw unreadable(part + QStringLiteral(" is larger than 20 MB unpacked; is this a Whiskystats export?"));
    case ToolResult::End::timedOut:
        throw unreadable(part + QStringLiteral(" could not be unpacked within %1 seconds.").arg(unzipSeconds));
    case ToolResult::End::exited:
    // A crash is not reported here; succeeded() below decides between a usable part and a missing
    // one.
    case ToolResult::End::crashed:
        break;
    }
    if (result.output.size() > partCap)
        throw unreadable(part + QStringLiteral(" is larger than 20 MB unpacked; is this a Whiskystats export?"));
    // Empty output counts as a missing part, not as an empty sheet.
    if (!result.succeeded() || result.output.isEmpty())
        throw unreadable(part + QStringLiteral(" is missing; is this an Excel (.xlsx) file?"));
    co_return result.output;
}

std::optional<QString> sheetTarget(const QString &workbook, const QString &relationships)
{
    // The first <sheet> element in document order is taken. Its r:id may come anywhere after the
    // tag name.
    static const QRegularExpression sheet(QStringLiteral("<sheet\\b[^>]*\\br:id=\"([^\"]+)\""));
    const QRegularExpressionMatch first = sheet.match(workbook);
    if (!first.hasMatch())
        return std::nullopt;
    // The id is spliced into another pattern, so its regex characters are escaped.
    const QString id = QRegularExpression::escape(first.captured(1));
    QRegularExpressionMatch target =
        QRegularExpression(QStringLiteral("<Relationship\\b[^>]*\\bId=\"") + id + QStringLiteral("\"[^>]*\\bTarget=\"([^\"]+)\"")).match(relationships);
    if (!target.hasMatch())
        target = QRegularExpression(QStringLiteral("<Relationship\\b[^>]*\\bTarget=\"([^\"]+)\"[^>]*\\bId=\"") + id + QLatin1Char('"')).match(relationships);
    if (!target.hasMatch())
        return std::nullopt;
    const QString found = target.captured(1);
    // "/xl/worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml". A relative
    // "worksheets/sheet2.xml" becomes "xl/worksheets/sheet2.xml", because targets are resolved
    // against xl/.
    return found.startsWith(u'/') ? found.mid(1) : QStringLiteral("xl/") + found;
}

QCoro::Task<QString> firstSheetPath(QString path, Seams seams)
{
    QByteArray workbook;
    QByteArray relationships;
    try {
        auto readingBook = unzip(path, QStringLiteral("xl/workbook.xml"), seams);
        workbook = co_await std::move(readingBook);
        auto readingLinks = unzip(path, QStringLiteral("xl/_rels/workbook.xml.rels"), seams);
        relationships = co_await std::move(readingLinks);
    } catch (const Failure &) {
        // Failing to read either part only loses the sheet lookup. A failure to unpack the sheet
        // itself still propagates from xlsxRows.
        co_return kCaskDefaultSheet;
    }
    co_return sheetTarget(QString::fromUtf8(workbook), QString::fromUtf8(relationships)).value_or(kCaskDefaultSheet);
}

QCoro::Task<Table> xlsxRows(QString path, Seams seams)
{
    // Without shared strings the import goes on: their cells keep their index numbers.
    QByteArray shared;
    try {
        auto readingShared = unzip(path, QStringLiteral("xl/sharedStrings.xml"), seams);
        shared = co_await std::move(readingShared);
    } catch (const Failure &) {
    }
    auto finding = firstSheetPath(path, seams);
    const QString sheet = co_await std::move(finding);
    auto readingSheet = unzip(path, sheet, seams);
    const QByteArray rows = co_await std::move(readingSheet);
    // Both byte arrays are captured by value, so the pool task owns its inputs.
    auto parsing = onThreadPool<Table>([shared, rows] { return SheetRows::read(rows, SheetRows::sharedStrings(shared)); });
    co_return co_await std::move(parsing);
}

Table csvRows(const QString &text)
{
    const qsizetype firstEnd = text.indexOf(u'\n');
    const QStringView firstLine = QStringView(text).left(firstEnd < 0 ? text.size() : firstEnd);
    // "WBID;Name;Price" has two ';' and no ',', so ';' is chosen. A tie or an empty first line
    // gives ','.
    const QChar separator = firstLine.count(u';') > firstLine.count(u',') ? u';' : u',';
    Table table;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Separators and line ends inside quotes stay in the field. A quote that opens while
            // the field already has text is kept as a literal, so "a""b" reads a"b.
            if (c == u'"')
                quoted = false;
            else
                field.append(c);
        } else if (c == u'"') {
            if (!field.isEmpty())
                field.append(u'"');
            quoted = true;
        } else if (c == separator) {
            row.append(field);
            field.clear();
        } else if (c == u'\n' || (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')) {
            if (c == u'\r')
                ++i;
            row.append(field);
            table.append(row);
            row.clear();
            field.clear();
        } else if (c != u'\r') {
            field.append(c);
        }
    }
    // A last line without a newline still becomes a row. A trailing newline adds no empty row.
    if (!field.isEmpty() || !row.isEmpty()) {
        row.append(field);
        table.append(row);
    }
    return table;
}

std::optional<QString> isoDate(const QString &cell)
{
    static const QRegularExpression day(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}"));
    // Only the yyyy-MM-dd prefix is kept, so a time part after it is dropped.
    if (day.match(cell).hasMatch())
        return cell.left(10);
    bool ok = false;
    const double serial = cell.toDouble(&ok);
    // Numbers outside the open range 20000 to 80000, and text that is no number, give no day.
    if (!ok || !(serial > 20000 && serial < 80000))
        return std::nullopt;
    // Serial 25570 gives 86400000 ms, one day past the epoch, in UTC. Flooring keeps a fraction of
    // a day from moving the date.
    const qint64 ms = qint64(std::floor((serial - 25569) * 86400000.0));
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-dd"));
}

Result bottles(const Table &table)
{
    qsizetype headerAt = -1;
    // The header is the first row with a cell reading "wbid". Rows above it are ignored.
    for (qsizetype i = 0; i < table.size() && headerAt < 0; ++i) {
        for (const QString &cell : table.at(i)) {
            if (headerName(cell) == u"wbid") {
                headerAt = i;
                break;
            }
        }
    }
    if (headerAt < 0)
        throw Failure{Failure::Kind::noHeader, {}};
    QStringList names;
    for (const QString &cell : table.at(headerAt))
        names.append(headerName(cell));
    // Names are tried in order and the first present wins. A missing column gives -1, for which
    // cell() returns empty text.
    const auto columnOf = [&names](std::initializer_list<const char16_t *> wanted) -> qsizetype {
        for (const char16_t *name : wanted) {
            const qsizetype at = names.indexOf(QString::fromUtf16(name));
            if (at >= 0)
                return at;
        }
        return -1;
    };
    const qsizetype idColumn = columnOf({u"wbid"});
    const qsizetype nameColumn = columnOf({u"name"});
    const qsizetype quantityColumn = columnOf({u"bottlecount", u"quantity", u"count"});
    const qsizetype currencyColumn = columnOf({u"currency"});
    const qsizetype priceColumn = columnOf({u"purchaseprice"});
    const qsizetype dateColumn = columnOf({u"purchasedate"});

    Result result;
    QHash<QString, qsizetype> placeOf;
    QHash<QString, double> paidSum;
    QHash<QString, qint64> paidCount;
    for (qsizetype r = headerAt + 1; r < table.size(); ++r) {
        const QStringList &row = table.at(r);
        const auto cell = [&row](qsizetype column) { return column >= 0 && column < row.size() ? row.at(column).trimmed() : QString(); };
        QString idText = cell(idColumn);
        if (idText.isEmpty()) {
            // A row with no ID is counted as skipped only when some cell has text, so blank rows
            // pass silently.
            if (std::any_of(row.cbegin(), row.cend(), [](const QString &text) { return !text.isEmpty(); }))
                ++result.skipped;
            continue;
        }
        // A spreadsheet number stored as "12345.0" is read as "12345".
        if (idText.endsWith(QLatin1String(".0")))
            idText.chop(2);
        const std::optional<QString> whiskyId = WhiskyStats::whiskyID(idText);
        if (!whiskyId) {
            ++result.skipped;
            continue;
        }
        const qint64 quantity = importQuantity(cell(quantityColumn));
        result.total = WhiskyStats::saturatingSum(result.total, quantity);
        const QString currency = cell(currencyColumn).toUpper();
        // Only EUR prices, or prices with no currency, enter the average. "12,50" reads as 12.5.
        if (currency.isEmpty() || currency == u"EUR") {
            bool ok = false;
            const double price = cell(priceColumn).replace(u',', u'.').toDouble(&ok);
            if (ok && std::isfinite(price)) {
                // The sum is weighted by quantity, so the average is per bottle. For example 2
                // bottles at 50 and 1 at 80 give 180 / 3 = 60.
                paidSum[*whiskyId] += price * double(quantity);
                paidCount[*whiskyId] = WhiskyStats::saturatingSum(paidCount.value(*whiskyId), quantity);
            }
        }
        const std::optional<QString> bought = isoDate(cell(dateColumn));
        const auto held = placeOf.constFind(*whiskyId);
        if (held != placeOf.cend()) {
            CaskBottle &bottle = result.bottles[*held];
            // A repeated Whisky ID folds into the first row's bottle. Quantities add, the earliest
            // purchase day wins, and the name stays from the first row.
            bottle.quantity = WhiskyStats::saturatingSum(bottle.quantity, quantity);
            if (bought && (!bottle.bought || *bought < *bottle.bought))
                bottle.bought = bought;
        } else {
            const QString name = cell(nameColumn);
            placeOf.insert(*whiskyId, result.bottles.size());
            // A fresh id is an upper-case UUID without braces. The price is left empty here and
            // set from the average below.
            result.bottles.append(CaskBottle{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), *whiskyId,
                                             name.isEmpty() ? *whiskyId : name, quantity, std::nullopt, bought});
        }
    }
    // Thrown even when rows were only skipped, so a file of unreadable IDs fails as well.
    if (result.bottles.isEmpty())
        throw Failure{Failure::Kind::noRows, {}};
    for (CaskBottle &bottle : result.bottles) {
        const qint64 count = paidCount.value(bottle.whiskyId);
        if (count > 0) {
            const double price = std::round(paidSum.value(bottle.whiskyId) / double(count) * 100.0) / 100.0;
            // Whiskies with no usable EUR price keep no price. The finite check covers a sum that
            // overflowed.
            if (std::isfinite(price))
                bottle.price = price;
        }
    }
    return result;
}

} // namespace CaskImport
