/*
 * Turns a worksheet's XML and its shared-string table into rows of text. `sharedStrings` collects
 * each shared item's text. `read` walks the sheet's rows and cells, placing each value at the
 * column its reference names and swapping shared-string indices for their text. `column` and the
 * local `sheetIndex` check and convert those references and indices. Both walkers stream the XML,
 * and the stream reader reports its end on an error, so malformed input stops the loop with
 * whatever was gathered so far.
 */
#include "feeds/cask/SheetRows.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace SheetRows {

QStringList sharedStrings(const QByteArray &xml)
{
    QXmlStreamReader reader(xml);
    // Names as written: the parts use a default namespace, never a prefix on these.
    reader.setNamespaceProcessing(false);
    QStringList out;
    QString current;
    // All `t` texts inside one `si` are joined, so an item split into formatted runs reads as one
    // string.
    bool inText = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (reader.name() == u"si")
                current.clear();
            else if (reader.name() == u"t")
                inText = true;
            break;
        case QXmlStreamReader::EndElement:
            if (reader.name() == u"si")
                out.append(current);
            else if (reader.name() == u"t")
                inText = false;
            break;
        case QXmlStreamReader::Characters:
            if (inText)
                current += reader.text();
            break;
        default:
            break;
        }
    }
    return out;
}

std::optional<int> column(QStringView reference)
{
    // Only upper-case letters count. "B3" has 1 letter and index 2, so column 1; "AA10" gives 26+1
    // = 27, so column 26. Lower case, no digits, or more than three letters give no column.
    qsizetype letters = 0;
    while (letters < reference.size() && reference.at(letters) >= u'A' && reference.at(letters) <= u'Z')
        ++letters;
    if (letters < 1 || letters > 3 || letters == reference.size())
        return std::nullopt;
    for (qsizetype i = letters; i < reference.size(); ++i) {
        if (reference.at(i) < u'0' || reference.at(i) > u'9')
            return std::nullopt;
    }
    int index = 0;
    for (qsizetype i = 0; i < letters; ++i)
        index = index * 26 + (reference.at(i).unicode() - u'A' + 1);
    // Columns at or past `maxColumns` are refused just like malformed references.
    return index - 1 < maxColumns ? std::optional<int>(index - 1) : std::nullopt;
}

namespace {
// The decimal integer of an "s" cell: an optional sign, then digits only.
std::optional<qint64> sheetIndex(const QString &text)
{
    // A lone sign or empty text is no index, and `toLongLong` then rejects values too big for 64
    // bits.
    qsizetype at = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    if (at >= text.size())
        return std::nullopt;
    for (qsizetype i = at; i < text.size(); ++i) {
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
} // namespace

Table read(const QByteArray &xml, const QStringList &shared)
{
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    Table rows;
    QStringList row;
    std::optional<QString> type;
    qsizetype col = 0;
    qsizetype cells = 0; // in `rows`
    QString text;
    bool inValue = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            const QStringView name = reader.name();
            if (name == u"row") {
                row.clear();
            } else if (name == u"c") {
                const QXmlStreamAttributes attributes = reader.attributes();
                type = attributes.hasAttribute(QLatin1String("t")) ? std::optional<QString>(attributes.value(QLatin1String("t")).toString())
                                                                   : std::nullopt;
                text.clear();
                const std::optional<int> at = column(attributes.value(QLatin1String("r")));
                // A cell without a readable reference goes right after the row's current end.
                col = at ? *at : row.size();
            } else if (name == u"v" || name == u"t") {
                inValue = true;
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QStringView name = reader.name();
            if (name == u"v" || name == u"t") {
                inValue = false;
            } else if (name == u"c") {
                QString value = text;
                // An "s" cell whose text is not a valid index within the table keeps its raw text
                // rather than being dropped.
                if (type == u"s" && !text.isEmpty()) {
                    const std::optional<qint64> index = sheetIndex(text);
                    if (index && *index >= 0 && *index < shared.size())
                        value = shared.at(*index);
                }
                // A row of cells at XFD is 16,384 texts each: ten thousand of them would not fit.
                if (cells + std::max(row.size(), col + 1) > maxCells)
                    return rows;
                // Gaps are padded with empty strings: A1 then C1 gives ["a", "", "c"]. A cell
                // whose column is already filled, or lies behind the row's end, is dropped.
                if (row.size() < col)
                    row.resize(col);
                if (row.size() == col)
                    row.append(value);
            } else if (name == u"row") {
                rows.append(row);
                cells += row.size();
                // The row count is checked after appending, so at most `maxRows` rows come back.
                if (rows.size() >= maxRows)
                    return rows;
            }
            break;
        }
        case QXmlStreamReader::Characters:
            if (inValue)
                text += reader.text();
            break;
        default:
            break;
        }
    }
    return rows;
}

} // namespace SheetRows
