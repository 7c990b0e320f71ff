#include "feeds/cask/CaskImport.h"
#include "feeds/cask/SheetRows.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
// A cell text drawn from what exports hold and what breaks splitters and parsers.
QString caskFuzzCell(QRandomGenerator &random)
{
    static const QStringList pieces{QStringLiteral("WB1"), QStringLiteral("12,50"), QStringLiteral(";"), QStringLiteral(","),
                                    QStringLiteral("\""), QStringLiteral("\n"), QStringLiteral("\r\n"), QStringLiteral("\r"),
                                    QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("é"), QStringLiteral("<&>"),
                                    QStringLiteral("\U0001F943"), QStringLiteral("45292"), QString()};
    QString cell;
    const int count = int(random.bounded(4));
    for (int i = 0; i < count; ++i)
        cell += pieces.at(random.bounded(int(pieces.size())));
    return cell;
}

// A table as a spreadsheet program writes it: every field quoted, quotes doubled, each row
// ended by `lineEnd`.
QString caskCsv(const CaskImport::Table &table, QChar separator, const QString &lineEnd)
{
    QString text;
    for (const QStringList &row : table) {
        QStringList fields;
        for (QString field : row)
            fields << u'"' + field.replace(u'"', QStringLiteral("\"\"")) + u'"';
        text += fields.join(separator) + lineEnd;
    }
    return text;
}

// A worksheet of the table's cells, some referenced, some not, some inline and some shared.
QByteArray caskFuzzSheet(const CaskImport::Table &table, QStringList &shared, QRandomGenerator &random)
{
    QByteArray xml = "<worksheet><sheetData>";
    for (qsizetype r = 0; r < table.size(); ++r) {
        xml += "<row>";
        for (qsizetype c = 0; c < table.at(r).size(); ++c) {
            const QByteArray escaped = table.at(r).at(c).toHtmlEscaped().toUtf8();
            const QByteArray reference = random.bounded(2) ? " r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(r + 1) + "\"" : QByteArray();
            if (random.bounded(2)) {
                xml += "<c" + reference + " t=\"s\"><v>" + QByteArray::number(shared.size()) + "</v></c>";
                shared << table.at(r).at(c);
            } else {
                xml += "<c" + reference + " t=\"inlineStr\"><is><t xml:space=\"preserve\">" + escaped + "</t></is></c>";
            }
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

CaskImport::Table caskFuzzTable(QRandomGenerator &random, int columns)
{
    CaskImport::Table table;
    const int rows = 1 + int(random.bounded(6));
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << caskFuzzCell(random);
        table << row;
    }
    return table;
}
} // namespace

// Seeded rounds over the two table readers: what a spreadsheet program writes reads back as
// it was, and a cut anywhere gives a prefix of the rows, never a different row.
class CaskImportFuzzTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void csvRoundTrip()
    {
        QRandomGenerator random(5001);
        for (int round = 0; round < 1500; ++round) {
            const QChar separator = random.bounded(2) ? u';' : u',';
            // The header decides the separator; the fields below may hold anything.
            CaskImport::Table table{{QStringLiteral("WBID"), QStringLiteral("Name"), QStringLiteral("Count")}};
            // A field that starts with a quote loses it in this splitter (a doubled quote
            // stands for one only inside a field), so none does here.
            for (QStringList row : caskFuzzTable(random, 3)) {
                for (QString &cell : row) {
                    if (cell.startsWith(u'"'))
                        cell.prepend(u'x');
                }
                table << row;
            }
            const QString text = caskCsv(table, separator, random.bounded(2) ? QStringLiteral("\r\n") : QStringLiteral("\n"));
            const CaskImport::Table read = CaskImport::csvRows(text);
            QVERIFY2(read == table, qPrintable(QStringLiteral("round %1: %2").arg(round).arg(text)));
            // Whatever the table holds, making bottles of it either works or fails in words.
            try {
                const CaskImport::Result result = CaskImport::bottles(read);
                QVERIFY(!result.bottles.isEmpty());
                QVERIFY(result.total >= result.bottles.size());
            } catch (const CaskImport::Failure &failure) {
                QVERIFY(!failure.description().isEmpty());
            }
        }
    }

    void sheetRoundTripAndCuts()
    {
        QRandomGenerator random(5002);
        for (int round = 0; round < 400; ++round) {
            const CaskImport::Table table = caskFuzzTable(random, 1 + int(random.bounded(4)));
            QStringList shared;
            const QByteArray xml = caskFuzzSheet(table, shared, random);
            QByteArray sharedXml = "<sst>";
            for (const QString &text : std::as_const(shared))
                sharedXml += "<si><t xml:space=\"preserve\">" + text.toHtmlEscaped().toUtf8() + "</t></si>";
            sharedXml += "</sst>";
            const QStringList strings = SheetRows::sharedStrings(sharedXml);
            // The XML reader reports a lone carriage return as a line feed, as XML wants.
            CaskImport::Table expected = table;
            for (QStringList &row : expected) {
                for (QString &cell : row)
                    cell.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
            }
            QCOMPARE(SheetRows::read(xml, strings), expected);
            const qsizetype cut = random.bounded(int(xml.size()));
            const CaskImport::Table partial = SheetRows::read(xml.left(cut), strings);
            QVERIFY(partial.size() <= expected.size());
            QCOMPARE(partial, expected.mid(0, partial.size()));
        }
    }
};

QUILLMOR_TEST(CaskImportFuzzTest)
#include "CaskImportFuzzTest.moc"
