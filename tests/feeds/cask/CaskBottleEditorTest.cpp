#include "feeds/cask/CaskBottleEditor.h"
#include "feeds/cask/CaskBottleSheet.h"
#include "feeds/cask/CaskFeed.h"
#include "CaskHarness.h"
#include "mainwindow/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

using namespace CaskFixture;

namespace {
QByteArray caskHits(int count, const QString &firstId = QStringLiteral("WB100"))
{
    QByteArray body = "{\"results\":[";
    for (int i = 0; i < count; ++i) {
        const QString id = i == 0 ? firstId : QStringLiteral("WB%1").arg(100 + i);
        body += (i ? "," : "") + QStringLiteral(R"({"whisky_id":"%1","whisky_name":"Lagavulin 16-year-old Single Malt Scotch Whisky (700ml) %2"})")
                                     .arg(id)
                                     .arg(i)
                                     .toUtf8();
    }
    return body + "]}";
}

QString caskQuery(const LoopbackHttpStub &stub)
{
    for (const LoopbackHttpStub::Request &request : stub.received()) {
        if (request.path() != kSearch)
            continue;
        for (const auto &[name, value] : request.queryItems()) {
            if (name == "query")
                return QString::fromUtf8(QByteArray::fromPercentEncoding(value));
        }
    }
    return {};
}
} // namespace

// The bottle editor: its rules, its search against the stub, and the sheet that shows it.
class CaskBottleEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    void barName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("shown");
        QTest::newRow("kind, size and age") << "Lagavulin 16-year-old Single Malt Scotch Whisky (700ml)" << "Lagavulin 16 years";
        QTest::newRow("any letter case") << "Ardbeg 10-YEAR-OLD single malt whisky" << "Ardbeg 10 years";
        QTest::newRow("blended malt, spaces around") << "\u00a0Monkey Shoulder Blended Malt Scotch Whisky\t" << "Monkey Shoulder";
        QTest::newRow("a kind that is not listed stays") << "Redbreast 12 Single Pot Still Irish Whiskey" << "Redbreast 12 Single Pot Still Irish Whiskey";
    }
    void barName()
    {
        QFETCH(QString, name);
        QFETCH(QString, shown);
        QCOMPARE(CaskBottleEditor::barName(name), shown);
    }

    // A new bottle: a fresh upper-case id, one bottle, nothing else; the credits the add line
    // names follow the lots switch.
    void newBottle()
    {
        CaskHarness h;
        CaskFeed &feed = h.make();
        CaskBottleEditor editor(&feed, std::nullopt);
        QVERIFY(editor.isNew());
        QCOMPARE(editor.title(), QStringLiteral("Add a bottle"));
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$")).match(editor.bottle().id).hasMatch());
        QCOMPARE(editor.bottle().quantity, 1);
        QVERIFY(editor.bottle().whiskyId.isEmpty() && editor.bottle().name.isEmpty());
        QVERIFY(!editor.hasDate());
        QVERIFY(!editor.canSave());
        QCOMPARE(editor.addCredits(), 17);
        feed.setLots(false);
        QCOMPARE(editor.addCredits(), 10);
    }

    // What is stored: the ID as the service writes it, no price of 0 or less, the day only
    // while the switch is on; a Whisky ID that is not one or a blank name cannot be stored.
    void finished_data()
    {
        QTest::addColumn<QString>("whiskyId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("price"); // negative: none typed
        QTest::addColumn<bool>("hasDate");
        QTest::addColumn<bool>("canSave");
        QTest::addColumn<QString>("storedId");
        QTest::addColumn<double>("storedPrice"); // negative: none
        QTest::newRow("group in lower case") << "bg77" << "Group" << 45.5 << false << true << "BG77" << 45.5;
        QTest::newRow("a bare number") << "12345" << " Lagavulin " << 0.0 << true << true << "WB12345" << -1.0;
        QTest::newRow("a link") << "https://www.whiskybase.com/whiskies/whisky/4321/lagavulin-16" << "L" << -1.0 << false << true << "WB4321" << -1.0;
        QTest::newRow("prefix alone") << "WB" << "Name" << -1.0 << false << false << "WB" << -1.0;
        QTest::newRow("blank name") << "WB1" << " \u00a0\t" << -1.0 << false << false << "WB1" << -1.0;
        QTest::newRow("negative price") << "WB1" << "One" << -3.0 << false << true << "WB1" << -1.0;
    }
    void finished()
    {
        QFETCH(QString, whiskyId);
        QFETCH(QString, name);
        QFETCH(double, price);
        QFETCH(bool, hasDate);
        QFETCH(bool, canSave);
        QFETCH(QString, storedId);
        QFETCH(double, storedPrice);
        FakeClock clock(QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC));
        CaskBottleEditor editor(nullptr, CaskBottle{QStringLiteral("ID"), QStringLiteral("WB1"), QStringLiteral("One"), 3, std::nullopt, QStringLiteral("2025-02-01")});
        QVERIFY(editor.hasDate());
        editor.setWhiskyId(whiskyId);
        editor.setName(name);
        editor.setPrice(price == -1.0 ? std::nullopt : std::optional<double>(price));
        editor.setHasDate(hasDate);
        QCOMPARE(editor.canSave(), canSave);
        const CaskBottle out = editor.finished();
        QCOMPARE(out.id, QStringLiteral("ID"));
        QCOMPARE(out.quantity, 3);
        QCOMPARE(out.whiskyId, storedId);
        QCOMPARE(out.name, WhiskyStats::trimSpaces(name));
        QCOMPARE(out.price, storedPrice < 0 ? std::nullopt : std::optional<double>(storedPrice));
        QCOMPARE(out.bought, hasDate ? std::optional<QString>(QStringLiteral("2025-02-01")) : std::nullopt);
    }

    // A day bought that does not read opens with the switch off and today in the picker; no
    // day after today can be set.
    void dayBought()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC));
        CaskBottleEditor editor(nullptr, CaskBottle{QStringLiteral("ID"), QStringLiteral("WB1"), QStringLiteral("One"), 1, std::nullopt, QStringLiteral("14/03/2025")});
        QVERIFY(!editor.hasDate());
        QCOMPARE(editor.date(), QDate(2026, 3, 15));
        QCOMPARE(editor.title(), QStringLiteral("Edit One"));
        editor.setHasDate(true);
        editor.setDate(QDate(2027, 1, 1));
        QCOMPARE(editor.finished().bought, std::optional<QString>(QStringLiteral("2026-03-15")));
        editor.setDate(QDate(2020, 2, 29));
        QCOMPARE(editor.finished().bought, std::optional<QString>(QStringLiteral("2020-02-29")));
    }

    // The search for an ID: the exact hit alone, picked; without it every hit; without any
    // hit the note names the ID. A text search without hits asks for fewer words; a refusal
    // empties the list and says why.
    void search_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<int>("hits");
        QTest::addColumn<QString>("picked"); // empty: nothing picked
        QTest::addColumn<QString>("note");   // empty: none
        QTest::newRow("ID found among others") << "12345" << caskHits(3, QStringLiteral("WB12345")) << 200 << "WB12345" << 1 << "WB12345" << "";
        QTest::newRow("ID not among the hits") << " wb12345 " << caskHits(3) << 200 << "WB12345" << 3 << "" << "";
        QTest::newRow("ID without hits") << "12345" << caskHits(0) << 200 << "WB12345" << 0 << "" << "Whiskystats does not know WB12345.";
        QTest::newRow("text without hits") << "  Lagavulin 16 " << caskHits(0) << 200 << "Lagavulin 16" << 0 << ""
                                           << "Nothing found. Try fewer words: distillery and age or edition.";
        QTest::newRow("refused") << "Lagavulin" << QByteArray("{}") << 401 << "Lagavulin" << 0 << "" << "Whiskystats refused the key.";
    }
    void search()
    {
        QFETCH(QString, typed);
        QFETCH(QByteArray, answer);
        QFETCH(int, status);
        QFETCH(QString, asked);
        QFETCH(int, hits);
        QFETCH(QString, picked);
        QFETCH(QString, note);
        CaskHarness h;
        h.stub.route(kSearch, LoopbackHttpStub::json(answer, status));
        CaskBottleSheet sheet(&h.make(), std::nullopt, {});
        sheet.show();
        CaskBottleEditor &editor = sheet.editor();
        QTest::keyClicks(sheet.queryField(), typed);
        QCOMPARE(sheet.searchButton()->text(), WhiskyStats::whiskyID(typed) ? QStringLiteral("Look up (1 credit)") : QStringLiteral("Search (1 credit)"));
        QTest::keyClick(sheet.queryField(), Qt::Key_Return);
        QVERIFY(editor.searching());
        QVERIFY(!sheet.searchButton()->isEnabled());
        QTRY_VERIFY(!editor.searching());
        QCOMPARE(h.stub.requests(kSearch), 1);
        QCOMPARE(caskQuery(h.stub), asked);
        QCOMPARE(editor.hits().size(), hits);
        QCOMPARE(sheet.hitRows().size(), hits);
        QCOMPARE(sheet.hitList()->isVisible(), hits > 0);
        QCOMPARE(editor.searchNote().value_or(QString()), note);
        QCOMPARE(sheet.searchNote()->isVisible(), !note.isEmpty());
        QCOMPARE(editor.bottle().whiskyId, picked);
        QCOMPARE(sheet.whiskyIdField()->text(), picked);
        if (!picked.isEmpty()) {
            QCOMPARE(sheet.nameField()->text(), QStringLiteral("Lagavulin 16 years 0"));
            QVERIFY(sheet.hitRows().first()->styleSheet().contains(QStringLiteral("background-color")));
            QVERIFY(sheet.saveButton()->isEnabled());
        }
    }

    // Only the first 40 of 55 hits are listed; a group says so; a click picks the hit; a
    // field of spaces searches nothing.
    void hitList()
    {
        CaskHarness h;
        QByteArray answer = caskHits(55);
        answer.replace("\"WB101\"", "\"BG101\"");
        h.stub.route(kSearch, LoopbackHttpStub::json(answer));
        CaskBottleSheet sheet(&h.make(), std::nullopt, {});
        sheet.show();
        QTest::keyClicks(sheet.queryField(), QStringLiteral("   "));
        QVERIFY(!sheet.searchButton()->isEnabled());
        QTest::keyClick(sheet.queryField(), Qt::Key_Return);
        QVERIFY(!sheet.editor().searching());
        sheet.queryField()->clear();
        QTest::keyClicks(sheet.queryField(), QStringLiteral("Lagavulin"));
        sheet.searchButton()->click();
        QTRY_VERIFY(!sheet.editor().searching());
        QCOMPARE(sheet.editor().hits().size(), 55);
        QCOMPARE(sheet.hitRows().size(), CaskBottleEditor::shownHits);
        const auto labelsOf = [](QWidget *row) {
            QStringList texts;
            for (const QLabel *label : row->findChildren<QLabel *>())
                texts << label->text();
            return texts;
        };
        QVERIFY(labelsOf(sheet.hitRows().at(1)).contains(QStringLiteral("Group")));
        QVERIFY(!labelsOf(sheet.hitRows().at(2)).contains(QStringLiteral("Group")));
        sheet.hitRows().at(1)->click();
        QCOMPARE(sheet.whiskyIdField()->text(), QStringLiteral("BG101"));
        QCOMPARE(sheet.nameField()->text(), QStringLiteral("Lagavulin 16 years 1"));
        QTRY_VERIFY(sheet.hitRows().at(1)->styleSheet().contains(QStringLiteral("background-color")));
        QVERIFY(sheet.editor().hits().size() == 55);
        sheet.resize(sheet.sizeHint());
        // The rows stack in the scrolling list, none over another.
        QTRY_VERIFY(sheet.hitRows().at(1)->y() >= sheet.hitRows().at(0)->y() + sheet.hitRows().at(0)->height());
        QVERIFY(!Screenshot::save(&sheet, QStringLiteral("cask-bottle-sheet")).isEmpty());
    }

    // Save hands the finished bottle over once and closes; Cancel hands nothing over.
    void saveAndCancel()
    {
        CaskHarness h;
        CaskFeed &feed = h.make();
        QList<CaskBottle> saved;
        auto *sheet = new CaskBottleSheet(&feed, CaskBottle{QStringLiteral("ID"), QStringLiteral("WB1"), QStringLiteral("One"), 2, 80.0, std::nullopt},
                                          [&saved](const CaskBottle &bottle) { saved << bottle; });
        QPointer<CaskBottleSheet> held(sheet);
        sheet->open();
        QCOMPARE(sheet->saveButton()->text(), QStringLiteral("Save"));
        QVERIFY(!sheet->addLine()->isVisible());
        QVERIFY(!sheet->boughtSwitch()->isChecked());
        QVERIFY(!sheet->datePicker()->isVisible());
        sheet->boughtSwitch()->click();
        QVERIFY(sheet->datePicker()->isVisible());
        sheet->quantityStepper()->setValue(4);
        sheet->priceField()->selectAll();
        QTest::keyClick(sheet->priceField(), Qt::Key_Backspace);
        QTest::keyClicks(sheet->nameField(), QStringLiteral(" edited "));
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Edit One edited "));
        sheet->saveButton()->click();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().name, QStringLiteral("One edited"));
        QCOMPARE(saved.first().quantity, 4);
        QCOMPARE(saved.first().price, std::nullopt);
        QVERIFY(saved.first().bought.has_value());
        QTRY_VERIFY(!held);

        auto *second = new CaskBottleSheet(&feed, std::nullopt, [&saved](const CaskBottle &bottle) { saved << bottle; });
        QPointer<CaskBottleSheet> heldSecond(second);
        second->open();
        QVERIFY(second->addLine()->isVisible());
        QCOMPARE(second->addLine()->text(), QStringLiteral("Adding fetches the bottle's prices once (17 credits)."));
        QCOMPARE(second->saveButton()->text(), QStringLiteral("Add"));
        QTest::keyClick(second, Qt::Key_Escape);
        QTRY_VERIFY(!heldSecond);
        QCOMPARE(saved.size(), 1);
    }
};

QUILLMOR_TEST(CaskBottleEditorTest)
#include "CaskBottleEditorTest.moc"
