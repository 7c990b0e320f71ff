#include "feeds/cask/CaskBottlesPane.h"
#include "feeds/cask/CaskFeed.h"
#include "feeds/cask/CaskImport.h"
#include "CaskHarness.h"
#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "foundation/ZipWriter.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TreePaths.h"
#include "views/labels/StatusLabel.h"

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace CaskFixture;

Q_DECLARE_METATYPE(ZipWriter::Entry)

namespace {
// The outcome of a task, waited for on the event loop.
template<typename T>
struct CaskOutcome {
    std::optional<T> value;
    std::optional<QString> failure;
    bool done = false;
};

template<typename T>
CaskOutcome<T> caskAwait(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<CaskOutcome<T>>();
    [](QCoro::Task<T> running, std::shared_ptr<CaskOutcome<T>> into) -> QCoro::Task<> {
        try {
            into->value = co_await std::move(running);
        } catch (const CaskImport::Failure &failure) {
            into->failure = failure.description();
        }
        into->done = true;
    }(std::move(task), outcome);
    const bool finished = QTest::qWaitFor([&outcome] { return outcome->done; }, 20000);
    if (!finished)
        qWarning("the task did not end");
    return *outcome;
}

QByteArray caskEscape(const QString &text)
{
    return text.toHtmlEscaped().toUtf8();
}

// A worksheet whose cells are inline strings in the order given, referenced from A.
QByteArray caskSheet(const CaskImport::Table &rows)
{
    QByteArray xml = R"(<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";
    for (qsizetype r = 0; r < rows.size(); ++r) {
        xml += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (qsizetype c = 0; c < rows.at(r).size(); ++c) {
            xml += "<c r=\"" + QByteArray(1, char('A' + c)) + QByteArray::number(r + 1) + "\" t=\"inlineStr\"><is><t>" + caskEscape(rows.at(r).at(c))
                   + "</t></is></c>";
        }
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

QByteArray caskWorkbook(const QByteArray &target, bool targetFirst)
{
    return QByteArray(R"(<workbook xmlns:r="r"><sheets><sheet name="A" sheetId="1" r:id="rId7"/></sheets></workbook>)") + "\n" +
           (targetFirst ? R"(<Relationships><Relationship Target=")" + target + R"(" Type="x" Id="rId7"/></Relationships>)"
                        : R"(<Relationships><Relationship Id="rId7" Type="x" Target=")" + target + R"("/></Relationships>)");
}

// A package of `parts` written to `folder`; its path.
QString caskPackage(const QString &folder, const QList<ZipWriter::Entry> &parts, const QString &name = QStringLiteral("export.xlsx"))
{
    const QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(ZipWriter::archive(parts).value_or(QByteArray()));
    return path;
}

const CaskImport::Table kCaskHeaderTable{{QStringLiteral("WBID"), QStringLiteral("Name")}, {QStringLiteral("WB1"), QStringLiteral("One")}};
} // namespace

// The collection import: the package through unzip, the worksheet and text table readers,
// the bottles made of a table, merging, and the pane's questions and notes.
class CaskImportTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The sheet's cells land in their columns; references that are no column, a cell left
    // of cells read, an "s" index beyond the strings, a cut and entities do no harm.
    void sheetRows_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("shared");
        QTest::addColumn<CaskImport::Table>("rows");
        const QStringList shared{QStringLiteral("zero"), QStringLiteral("one")};
        QTest::newRow("C5 fills A and B") << QByteArray(R"(<w><row><c r="C5"><v>x</v></c></row></w>)") << shared
                                          << CaskImport::Table{{"", "", "x"}};
        QTest::newRow("XFE1 and a1 go after the cells read")
            << QByteArray(R"(<w><row><c r="B1"><v>b</v></c><c r="XFE1"><v>far</v></c><c r="a1"><v>low</v></c></row></w>)") << shared
            << CaskImport::Table{{"", "b", "far", "low"}};
        QTest::newRow("XFD1 is the last column") << QByteArray(R"(<w><row><c r="XFD1"><v>z</v></c></row></w>)") << shared
                                                 << CaskImport::Table{QStringList(16384, QString()).mid(0, 16383) << QStringLiteral("z")};
        QTest::newRow("a cell left of cells read is dropped")
            << QByteArray(R"(<w><row><c r="C1"><v>c</v></c><c r="A1"><v>a</v></c></row></w>)") << shared << CaskImport::Table{{"", "", "c"}};
        QTest::newRow("shared strings, a bad index, a sign")
            << QByteArray(R"(<w><row><c t="s"><v>1</v></c><c t="s"><v>7</v></c><c t="s"><v>+0</v></c><c t="s"><v>-1</v></c><c t="s"><v>1x</v></c></row></w>)")
            << shared << CaskImport::Table{{"one", "7", "zero", "-1", "1x"}};
        QTest::newRow("no shared strings") << QByteArray(R"(<w><row><c t="s"><v>0</v></c></row></w>)") << QStringList()
                                           << CaskImport::Table{{"0"}};
        QTest::newRow("inline strings, formulas not read")
            << QByteArray(R"(<w><row><c t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c><c><f>SUM(A1)</f><v>3</v></c></row></w>)")
            << shared << CaskImport::Table{{"ab", "3"}};
        QTest::newRow("cut half-way: the rows read count")
            << QByteArray(R"(<w><row><c><v>1</v></c></row><row><c><v>2</v></c></row><row><c><v>3</v)") << shared
            << CaskImport::Table{{"1"}, {"2"}};
        QTest::newRow("nested entities stop the reading")
            << QByteArray(R"(<?xml version="1.0"?><!DOCTYPE w [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;">)"
                          R"(<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;"><!ENTITY d "&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;">)"
                          R"(<!ENTITY e "&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;"><!ENTITY f "&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;">]>)"
                          R"(<w><row><c><v>ok</v></c></row><row><c><v>&f;</v></c></row></w>)")
            << shared << CaskImport::Table{{"ok"}};
    }
    void sheetRows()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, shared);
        QFETCH(CaskImport::Table, rows);
        QCOMPARE(SheetRows::read(xml, shared), rows);
    }

    void sharedStrings()
    {
        const QByteArray xml = R"(<sst><si><t>plain</t></si><si><r><t>rich </t></r><r><rPr/><t>text</t></r></si><si/></sst>)";
        QCOMPARE(SheetRows::sharedStrings(xml), (QStringList{"plain", "rich text", ""}));
    }

    // A worksheet of 12,000 rows gives its first 10,000, header included.
    void rowCap()
    {
        QByteArray xml = "<w>";
        for (int i = 0; i < 12000; ++i)
            xml += "<row><c><v>" + QByteArray::number(i) + "</v></c></row>";
        const CaskImport::Table rows = SheetRows::read(xml + "</w>", {});
        QCOMPARE(rows.size(), SheetRows::maxRows);
        QCOMPARE(rows.last(), QStringList{QStringLiteral("9999")});
    }

    // Rows of one cell at XFD (a few bytes each, 16,384 texts each) stop at the cell cap with
    // the whole rows read before it; the row that would pass it is not half-kept.
    void cellCap()
    {
        QByteArray xml = "<w>";
        for (int i = 0; i < 200; ++i)
            xml += "<row><c r=\"XFD1\"><v>" + QByteArray::number(i) + "</v></c></row>";
        const CaskImport::Table rows = SheetRows::read(xml + "</w>", {});
        QCOMPARE(rows.size(), SheetRows::maxCells / SheetRows::maxColumns);
        QCOMPARE(rows.last().size(), SheetRows::maxColumns);
        QCOMPARE(rows.last().last(), QString::number(rows.size() - 1));
    }

    // The package through unzip: the first sheet as the workbook names it, the defaults when it
    // does not, and the failures of a part missing or too large.
    void packages_data()
    {
        QTest::addColumn<QList<ZipWriter::Entry>>("parts");
        QTest::addColumn<QString>("failure"); // empty: reads the one bottle
        const QByteArray sheet = caskSheet(kCaskHeaderTable);
        QTest::newRow("default sheet, no shared strings") << QList<ZipWriter::Entry>{{QStringLiteral("xl/worksheets/sheet1.xml"), sheet}} << "";
        for (const bool first : {false, true}) {
            const QByteArray absolute = caskWorkbook("/xl/worksheets/sheet2.xml", first);
            const QByteArray relative = caskWorkbook("worksheets/sheet2.xml", first);
            const auto parts = [&sheet](const QByteArray &both) {
                const QList<QByteArray> halves = both.split('\n');
                return QList<ZipWriter::Entry>{{QStringLiteral("xl/workbook.xml"), halves.at(0)},
                                               {QStringLiteral("xl/_rels/workbook.xml.rels"), halves.at(1)},
                                               {QStringLiteral("xl/worksheets/sheet1.xml"), "<w/>"},
                                               {QStringLiteral("xl/worksheets/sheet2.xml"), sheet}};
            };
            QTest::addRow("leading slash, target %s", first ? "first" : "last") << parts(absolute) << "";
            QTest::addRow("relative target, target %s", first ? "first" : "last") << parts(relative) << "";
        }
        QTest::newRow("a target that is a pattern")
            << QList<ZipWriter::Entry>{{QStringLiteral("xl/workbook.xml"), caskWorkbook("/xl/*.xml", false).split('\n').at(0)},
                                       {QStringLiteral("xl/_rels/workbook.xml.rels"), caskWorkbook("/xl/*.xml", false).split('\n').at(1)}}
            << "Could not read the file: unexpected part name in the workbook";
        QTest::newRow("no sheet") << QList<ZipWriter::Entry>{{QStringLiteral("xl/styles.xml"), "<s/>"}}
                                  << "Could not read the file: xl/worksheets/sheet1.xml is missing; is this an Excel (.xlsx) file?";
        QTest::newRow("25 MB of zeros") << QList<ZipWriter::Entry>{{QStringLiteral("xl/worksheets/sheet1.xml"), QByteArray(25'000'000, '\0')}}
                                        << "Could not read the file: xl/worksheets/sheet1.xml is larger than 20 MB unpacked; is this a Whiskystats export?";
    }
    void packages()
    {
        QFETCH(QList<ZipWriter::Entry>, parts);
        QFETCH(QString, failure);
        QTemporaryDir folder;
        const auto outcome = caskAwait(CaskImport::read(caskPackage(folder.path(), parts, QStringLiteral("export.XLSX"))));
        QVERIFY(outcome.done);
        if (failure.isEmpty()) {
            QVERIFY2(outcome.value, qPrintable(outcome.failure.value_or(QString())));
            QCOMPARE(outcome.value->bottles.size(), 1);
            QCOMPARE(outcome.value->bottles.first().name, QStringLiteral("One"));
        } else {
            QCOMPARE(outcome.failure.value_or(QString()), failure);
        }
    }

    // Part names unzip would read as an option or a pattern never reach it; a tool that hangs
    // is stopped at its time-out; one that is missing says so.
    void unzipGuards_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("failure");
        QTest::newRow("option") << "-x" << "unexpected part name in the workbook";
        QTest::newRow("star") << "xl/*.xml" << "unexpected part name in the workbook";
        QTest::newRow("question mark") << "xl/sheet?.xml" << "unexpected part name in the workbook";
        QTest::newRow("bracket") << "xl/[a].xml" << "unexpected part name in the workbook";
        QTest::newRow("tool missing") << "xl/workbook.xml" << "unzip could not be started (/no/such/unzip).";
    }
    void unzipGuards()
    {
        QFETCH(QString, part);
        QFETCH(QString, failure);
        const auto outcome = caskAwait(CaskImport::unzip(QStringLiteral("/tmp/export.xlsx"), part, CaskImport::Seams{QStringLiteral("/no/such/unzip")}));
        QCOMPARE(outcome.failure.value_or(QString()), QStringLiteral("Could not read the file: ") + failure);
    }
    void unzipTimeOut()
    {
        QTemporaryDir folder;
        const QString tool = folder.path() + QStringLiteral("/slow-unzip");
        QFile script(tool);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\nexec sleep 30\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        ScopedWorkScale quick(0.005);
        const auto outcome = caskAwait(CaskImport::unzip(folder.path() + QStringLiteral("/x.xlsx"), QStringLiteral("xl/workbook.xml"), CaskImport::Seams{tool}));
        QCOMPARE(outcome.failure.value_or(QString()), QStringLiteral("Could not read the file: xl/workbook.xml could not be unpacked within 60 seconds."));
    }

    // The export python3-openpyxl wrote (make-whiskystats-export.py): inline strings, numbers,
    // a date cell, an absolute sheet target and a second sheet that is not read.
    void openpyxlExport()
    {
        const QString path = TreePaths::source(QStringLiteral("tests/feeds/cask/whiskystats-export.xlsx"));
        QVERIFY(!path.isEmpty());
        const auto outcome = caskAwait(CaskImport::read(path));
        QVERIFY2(outcome.value, qPrintable(outcome.failure.value_or(QString())));
        const CaskImport::Result &result = *outcome.value;
        QCOMPARE(result.total, 5);
        QCOMPARE(result.skipped, 1);
        QCOMPARE(result.bottles.size(), 3);
        const CaskBottle &lagavulin = result.bottles.at(0);
        QCOMPARE(lagavulin.whiskyId, QStringLiteral("WB12345"));
        QCOMPARE(lagavulin.name, QStringLiteral("Lagavulin 16"));
        QCOMPARE(lagavulin.quantity, 3);
        QCOMPARE(lagavulin.price, std::optional<double>(77.0));
        QCOMPARE(lagavulin.bought, std::optional<QString>(QStringLiteral("2023-12-24")));
        QCOMPARE(result.bottles.at(1).price, std::nullopt);
        QCOMPARE(result.bottles.at(1).bought, std::optional<QString>(QStringLiteral("2023-05-06")));
        QCOMPARE(result.bottles.at(2).name, QStringLiteral("BG42"));
        QCOMPARE(result.bottles.at(2).price, std::optional<double>(12.5));
    }

    void csvRows_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<CaskImport::Table>("rows");
        QTest::newRow("semicolons win over commas in names") << "WBID;Name\nWB1;Glen, Old\n" << CaskImport::Table{{"WBID", "Name"}, {"WB1", "Glen, Old"}};
        QTest::newRow("a tie is a comma") << "a;b,c\n" << CaskImport::Table{{"a;b", "c"}};
        QTest::newRow("CRLF as LF") << "WBID;Name\r\nWB1;One\r\n" << CaskImport::Table{{"WBID", "Name"}, {"WB1", "One"}};
        QTest::newRow("quoted separator and line break") << "a,\"b,c\nd\",e\n" << CaskImport::Table{{"a", "b,c\nd", "e"}};
        QTest::newRow("doubled quote") << "\"say \"\"hi\"\"\",x" << CaskImport::Table{{"say \"hi\"", "x"}};
        QTest::newRow("lone CR dropped, empty line") << "a\rb\n\nc" << CaskImport::Table{{"ab"}, {""}, {"c"}};
        QTest::newRow("last field empty") << "a," << CaskImport::Table{{"a", ""}};
        QTest::newRow("nothing") << "" << CaskImport::Table{};
    }
    void csvRows()
    {
        QFETCH(QString, text);
        QFETCH(CaskImport::Table, rows);
        QCOMPARE(CaskImport::csvRows(text), rows);
    }

    // The bottles of a table: the header found by its normalised names, quantities, prices in
    // euros and days bought merged per Whisky ID.
    void bottles()
    {
        const CaskImport::Table table = CaskImport::csvRows(QStringLiteral(
            "\uFEFFMy collection;exported\n"
            "W.B. ID;Name;Quantity;Currency;Purchase Price;Purchase Date;Price\n"
            "12345.0;Lagavulin;1;eur;10;2024-03-05 10:00;99\n"
            "WB12345;Lagavulin again;3;;20;45292;99\n"
            "wb9;Nine;0;GBP;50;05-03-2024\n"
            "WB10;;-2;EUR;12,50;\n"
            "WB11;Eleven;many\n"
            "WB12;Twelve;1e30\n"
            ";A name without an ID\n"
            ";;;\n"
            "not an id;x\n"));
        CaskImport::Result result;
        try {
            result = CaskImport::bottles(table);
        } catch (const CaskImport::Failure &failure) {
            QFAIL(qPrintable(failure.description()));
        }
        QCOMPARE(result.skipped, 2);
        QCOMPARE(result.total, 8);
        QStringList ids;
        for (const CaskBottle &bottle : result.bottles)
            ids << bottle.whiskyId;
        QCOMPARE(ids, (QStringList{"WB12345", "WB9", "WB10", "WB11", "WB12"}));
        const CaskBottle &first = result.bottles.at(0);
        QCOMPARE(first.name, QStringLiteral("Lagavulin"));
        QCOMPARE(first.quantity, 4);
        QCOMPARE(first.price, std::optional<double>(17.5));
        QCOMPARE(first.bought, std::optional<QString>(QStringLiteral("2024-01-01")));
        QCOMPARE(result.bottles.at(1).price, std::nullopt);
        QCOMPARE(result.bottles.at(1).bought, std::nullopt);
        QCOMPARE(result.bottles.at(2).name, QStringLiteral("WB10"));
        QCOMPARE(result.bottles.at(2).price, std::optional<double>(12.5));
        QCOMPARE(result.bottles.at(3).quantity, 1);
        QCOMPARE(result.bottles.at(4).quantity, 1);
        QVERIFY(first.id != result.bottles.at(1).id);
    }

    void bottleFailures_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("failure");
        QTest::newRow("tabs") << "WBID\tName\nWB1\tOne\n" << "No WBID column found: this does not look like a Whiskystats collection export.";
        QTest::newRow("no usable ID") << "WBID,Name\n,One\nabc,Two\n" << "The export has no bottles with a Whiskybase ID.";
    }
    void bottleFailures()
    {
        QFETCH(QString, text);
        QFETCH(QString, failure);
        try {
            CaskImport::bottles(CaskImport::csvRows(text));
            QFAIL("the table gave bottles");
        } catch (const CaskImport::Failure &error) {
            QCOMPARE(error.description(), failure);
        }
    }

    void isoDate_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("day"); // empty: none
        QTest::newRow("day") << "2024-03-05" << "2024-03-05";
        QTest::newRow("day and time") << "2024-03-05T10:00" << "2024-03-05";
        QTest::newRow("serial of 1 January 2024") << "45292" << "2024-01-01";
        QTest::newRow("serial with a time") << "45292.75" << "2024-01-01";
        QTest::newRow("serial too small") << "20000" << "";
        QTest::newRow("day first") << "05-03-2024" << "";
        QTest::newRow("Arabic-Indic digits") << "\u0662\u0660\u0662\u0664-01-01" << "";
    }
    void isoDate()
    {
        QFETCH(QString, cell);
        QFETCH(QString, day);
        QCOMPARE(CaskImport::isoDate(cell).value_or(QString()), day);
    }

    void merge()
    {
        const QList<CaskBottle> current{CaskBottle{"old-c", "C", "C", 1, std::nullopt, std::nullopt}, CaskBottle{"old-a", "A", "A old", 1, 5.0, std::nullopt},
                                        CaskBottle{"old-a2", "A", "A twice", 1, std::nullopt, std::nullopt}};
        const QList<CaskBottle> imported{CaskBottle{"new-a", "A", "A new", 2, std::nullopt, std::nullopt},
                                         CaskBottle{"new-b", "B", "B", 1, std::nullopt, std::nullopt}};
        const QList<CaskBottle> merged = CaskImport::merge(imported, current);
        QCOMPARE(merged.size(), 2);
        QCOMPARE(merged.at(0).id, QStringLiteral("old-a"));
        QCOMPARE(merged.at(0).name, QStringLiteral("A new"));
        QCOMPARE(merged.at(0).price, std::nullopt);
        QCOMPARE(merged.at(1).id, QStringLiteral("new-b"));
    }

    // Text files: another extension, bytes that are no UTF-8 and a file over 50 MB are refused.
    void textFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("size"); // the file is stretched to it (a hole) when above 0
        QTest::addColumn<QString>("failure");
        QTest::newRow("another extension") << "export.ods" << QByteArray("WBID\nWB1\n") << qint64(0)
                                           << "Could not read the file: only .xlsx and .csv are supported";
        QTest::newRow("not UTF-8") << "export.csv" << QByteArray("WBID,Name\nWB1,Caf\xe9\n") << qint64(0)
                                   << "Could not read the file: the file is not UTF-8 text.";
        QTest::newRow("over 50 MB") << "export.txt" << QByteArray("WBID\n") << CaskImport::textCap + 1
                                    << "Could not read the file: the file is larger than 50 MB; is this a Whiskystats export?";
        QTest::newRow("a text table") << "export.TXT" << QByteArray("WBID;Name\nWB1;Caf\xc3\xa9\n") << qint64(0) << "";
    }
    void textFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, size);
        QFETCH(QString, failure);
        QTemporaryDir folder;
        QFile file(folder.path() + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        if (size > 0)
            QVERIFY(file.resize(size));
        file.close();
        const auto outcome = caskAwait(CaskImport::read(file.fileName()));
        QCOMPARE(outcome.failure.value_or(QString()), failure);
        if (failure.isEmpty())
            QCOMPARE(outcome.value->bottles.first().name, QStringLiteral("Café"));
    }

    // The pane: a read export waits for the question; "Replace the List" stores the merge and
    // says what is still to be priced; an export that does not read says why.
    void paneImport()
    {
        CaskHarness h;
        h.write(QStringLiteral("cask.json"), caskBottlesFile(R"([{"id":"KEEP","whiskyId":"WB1","name":"One"}])"));
        h.write(QStringLiteral("cask-cache.json"), R"({"entries":{"WB1":{"pricing":{"whiskyId":"WB1","history":[]}}}})");
        h.make();
        QTemporaryDir settingsFolder;
        AppSettings settings(SettingsSecrets{[] { return std::optional<QString>(); },
                                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                             settingsFolder.path());
        PaneContext context{QStringLiteral("cask"), settings};
        context.feed = h.feed.get();
        CaskBottlesPane pane(context);
        pane.show();

        QString csv = QStringLiteral("WBID,Name,Count\n");
        for (int i = 1; i <= 12; ++i)
            csv += QStringLiteral("WB%1,Whisky %1,%2\n").arg(i).arg(i <= 3 ? 2 : 1);
        csv += QStringLiteral(",skipped\nnothing,skipped\n");
        QTemporaryDir folder;
        QFile file(folder.path() + QStringLiteral("/export.csv"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(csv.toUtf8());
        file.close();

        pane.readExport(file.fileName());
        QTRY_VERIFY(pane.importQuestion());
        QCOMPARE(pane.importQuestion()->text(), QStringLiteral("Import 12 different bottles, 15 in total?"));
        QVERIFY(pane.importQuestion()->informativeText().startsWith(
            QStringLiteral("The export is your whole collection, so it replaces the 1 bottle in Divive Zudirizad now.")));
        for (QAbstractButton *button : pane.importQuestion()->buttons()) {
            if (button->text() == u"Replace the List")
                button->click();
        }
        QVERIFY(!pane.pendingImport());
        QTRY_VERIFY(!pane.importQuestion());
        QCOMPARE(h.feed->bottles().size(), 12);
        QCOMPARE(h.feed->bottles().first().id, QStringLiteral("KEEP"));
        QCOMPARE(pane.importNoteLine()->text(),
                 QStringLiteral("Imported 12 bottles (15 in total), 2 rows without a Whiskybase ID skipped. 11 still need prices: press Fetch "
                                "Prices, or they come one by one while Divive Zudirizad is on the bar, 10 credits each."));

        // Every price cached, nothing skipped; then Cancel changes nothing.
        QFile again(folder.path() + QStringLiteral("/again.csv"));
        QVERIFY(again.open(QIODevice::WriteOnly));
        again.write("WBID\nWB1\n");
        again.close();
        pane.readExport(again.fileName());
        QTRY_VERIFY(pane.importQuestion());
        QVERIFY(pane.importQuestion()->informativeText().contains(QStringLiteral("replaces the 12 bottles")));
        pane.replaceList();
        QCOMPARE(pane.importNoteLine()->text(), QStringLiteral("Imported 1 bottles (1 in total)."));
        pane.importQuestion()->reject();
        QTRY_VERIFY(!pane.importQuestion());

        pane.readExport(again.fileName());
        QTRY_VERIFY(pane.importQuestion());
        pane.importQuestion()->reject();
        QTRY_VERIFY(!pane.importQuestion());
        QVERIFY(!pane.pendingImport());
        QCOMPARE(h.feed->bottles().size(), 1);

        QFile tabs(folder.path() + QStringLiteral("/tabs.csv"));
        QVERIFY(tabs.open(QIODevice::WriteOnly));
        tabs.write("WBID\tName\n");
        tabs.close();
        pane.readExport(tabs.fileName());
        QTRY_COMPARE(pane.importNoteLine()->text(), QStringLiteral("No WBID column found: this does not look like a Whiskystats collection export."));
        QVERIFY(pane.importNoteLine()->isVisible());
        QVERIFY(!pane.importQuestion());
    }
};

QUILLMOR_TEST(CaskImportTest)
#include "CaskImportTest.moc"
