/*
 * Checks the list of cube cards built by CubePages::cards against a CubeScene. Each test stores
 * card kinds, coins or a picture path in the scene's settings, builds a CubeCardsSection, then
 * drives its rows, its add menu or the cube area and compares the settings and widgets. Row ids
 * are a kind plus its occurrence, such as crypto#2 for the second stored crypto. Only kinds the
 * list displays get rows; the others keep their place in the stored list. The picture chooser is a
 * static hook set by one test and cleared by cleanup.
 */
#include "CubeScene.h"

#include "core/AppModel.h"
#include "cube/pages/CubeCardsSection.h"
#include "cube/pages/CubeCardsView.h"
#include "mainwindow/bindings/CubePages.h"
#include "support/AreaTestAccess.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/FormSection.h"
#include "views/labels/Footnote.h"
#include "views/labels/Tag.h"
#include "views/rows/ReorderableRows.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

// The ids of the rows whose "Showing" tag is up.
QStringList cubeCardsShowingRows(const CubeCardsSection &section)
{
    // Walks the rows in list order, so the result keeps the displayed order; a row without a
    // visible showing tag is left out.
    QStringList marked;
    for (const QString &id : section.rows()->items()) {
        const QWidget *row = section.row(id);
        const Tag *tag = row ? row->findChild<Tag *>(QStringLiteral("showing")) : nullptr;
        if (tag && !tag->isHidden())
            marked << id;
    }
    return marked;
}

QStringList cubeCardsMenuItems(const CubeCardsSection &section)
{
    // The menu's item texts, in the order the menu shows them.
    QStringList items;
    for (const QAction *action : section.addButton()->menu()->actions())
        items << action->text();
    return items;
}

} // namespace

class CubeCardsSectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }
    // The chooser is static and the test's lambda captures its locals by reference, so it must not
    // outlive that test.
    void cleanup() { CubeCardsView::setPictureChooser({}); }

    // A move of displayed rows lands in the stored list; entries the list does not show keep
    // their index and are never dropped, and a kind stored twice keeps both of its rows.
    void movesKeepHiddenEntries_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QList<int>>("sources");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("rows"); // the list's ids afterwards
        // Sources and destination are indices into the displayed rows, not into the stored list.
        QTest::newRow("nothing hidden") << QStringList{"weather", "music", "date"} << QList<int>{2} << 0
                                        << QStringList{"date", "weather", "music"}
                                        << QStringList{"date#1", "weather#1", "music#1"};
        // 'Weather' is not a known kind, so it gets no row and stays at index 1. The displayed
        // weather, music and date become date, weather, music and fill stored slots 0, 2 and 3.
        QTest::newRow("unknown value between") << QStringList{"weather", "Weather", "music", "date"} << QList<int>{2} << 0
                                               << QStringList{"date", "Weather", "weather", "music"}
                                               << QStringList{"date#1", "weather#1", "music#1"};
        // cpu and crypto2 are not shown. The displayed slots 1, 3 and 4 hold weather, crypto and
        // music; moving weather to the end puts crypto, music and weather back into those slots.
        QTest::newRow("live kind first, extra coin between")
            << QStringList{"cpu", "weather", "crypto2", "crypto", "music"} << QList<int>{0} << 3
            << QStringList{"cpu", "crypto", "crypto2", "music", "weather"} << QStringList{"crypto#1", "music#1", "weather#1"};
        QTest::newRow("hidden last, step up") << QStringList{"weather", "music", "network"} << QList<int>{1} << 0
                                              << QStringList{"music", "weather", "network"}
                                              << QStringList{"music#1", "weather#1"};
        // bogus sits at index 1. Moving weather and date to the end leaves music, claude, weather,
        // date for slots 0, 2, 3 and 4.
        QTest::newRow("two dragged together") << QStringList{"weather", "bogus", "music", "date", "claude"} << QList<int>{0, 2} << 4
                                              << QStringList{"music", "bogus", "claude", "weather", "date"}
                                              << QStringList{"music#1", "claude#1", "weather#1", "date#1"};
        // The second crypto moves to the front, and the rows are renumbered by occurrence, so the
        // first row is crypto#1 again.
        QTest::newRow("a kind stored twice") << QStringList{"crypto", "weather", "cpu", "crypto"} << QList<int>{2} << 0
                                             << QStringList{"crypto", "crypto", "cpu", "weather"}
                                             << QStringList{"crypto#1", "crypto#2", "weather#1"};
        // A source beyond the displayed rows leaves the stored list unchanged.
        QTest::newRow("offset outside the list") << QStringList{"weather", "cpu", "music"} << QList<int>{5} << 0
                                                 << QStringList{"weather", "cpu", "music"}
                                                 << QStringList{"weather#1", "music#1"};
    }
    void movesKeepHiddenEntries()
    {
        QFETCH(QStringList, stored);
        QFETCH(QList<int>, sources);
        QFETCH(int, destination);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, rows);
        CubeScene scene;
        scene.settings->setVivoThemes(stored);
        CubeCardsSection section(CubePages::cards(scene.model(), *scene.settings));
        // Emitted by hand, just as the list does after a drag.
        Q_EMIT section.rows()->moveRequested(sources, destination);
        QCOMPARE(scene.settings->vivoThemes(), expected);
        QCOMPARE(section.rows()->items(), rows);
    }

    // The move commands of a row reach the settings the same way.
    void stepMovesARow()
    {
        CubeScene scene;
        scene.settings->setVivoThemes({"weather", "cpu", "music", "date"});
        CubeCardsSection section(CubePages::cards(scene.model(), *scene.settings));
        QCOMPARE(section.rows()->directions().towardStart, QStringLiteral("Up"));
        QCOMPARE(section.rows()->directions().towardEnd, QStringLiteral("Down"));
        // Displayed weather, music and date occupy stored slots 0, 2 and 3. Stepping weather down
        // swaps it with music, so cpu keeps slot 1.
        section.rows()->step(0, +1);
        QCOMPARE(scene.settings->vivoThemes(), (QStringList{"music", "cpu", "weather", "date"}));
        // The position label shows the row's 1-based place among the displayed rows.
        QCOMPARE(section.row(QStringLiteral("weather#1"))->findChild<QLabel *>(QStringLiteral("position"))->text(), QStringLiteral("2"));
    }

    // The footer counts package slots; the menu offers the library's kinds not listed, and
    // closes with its reason once the package fills the cube.
    void footerAndAddMenu_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("coins");
        QTest::addColumn<QString>("footer");
        QTest::addColumn<QStringList>("menu");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no cards") << QStringList{} << QStringList{} << "0 of 6 slots used. Drag to reorder."
                                  << QStringList{"Weather", "Music", "Claude", "Crypto", "Calendar", "Picture", "Date"} << true;
        // A blank coin entry is not counted, so crypto with three real coins takes 3 slots.
        QTest::newRow("three coins") << QStringList{"crypto"} << QStringList{"bitcoin", " ", "ethereum", "solana"}
                                     << "3 of 6 slots used. Drag to reorder."
                                     << QStringList{"Weather", "Music", "Claude", "Calendar", "Picture", "Date"} << true;
        // Only weather is displayed and takes a slot; cpu, crypto2 and bogus take none, and the
        // menu drops just Weather.
        QTest::newRow("hidden kinds take no slot")
            << QStringList{"cpu", "crypto2", "weather", "bogus"} << QStringList{} << "1 of 6 slots used. Drag to reorder."
            << QStringList{"Music", "Claude", "Crypto", "Calendar", "Picture", "Date"} << true;
        // weather 1 + crypto 3 + music 1 = 5 slots.
        QTest::newRow("five slots") << QStringList{"weather", "crypto", "music"} << QStringList{"bitcoin", "ethereum", "solana"}
                                    << "5 of 6 slots used. Drag to reorder."
                                    << QStringList{"Claude", "Calendar", "Picture", "Date"} << true;
        // Adding claude makes 1 + 3 + 1 + 1 = 6, which fills the cube, so the button is disabled
        // and explains why.
        QTest::newRow("three coins and three cards") << QStringList{"weather", "crypto", "music", "claude"}
                                                     << QStringList{"bitcoin", "ethereum", "solana"}
                                                     << "6 of 6 slots used. Drag to reorder."
                                                     << QStringList{"Calendar", "Picture", "Date"} << false;
    }
    void footerAndAddMenu()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, coins);
        QFETCH(QString, footer);
        QFETCH(QStringList, menu);
        QFETCH(bool, enabled);
        CubeScene scene;
        scene.settings->setVivoThemes(stored);
        scene.settings->setCryptoCoins(coins);
        CubeCardsSection section(CubePages::cards(scene.model(), *scene.settings));
        QCOMPARE(section.section()->header()->text(), QStringLiteral("Cards on the cube"));
        QCOMPARE(section.section()->footer()->text(), footer);
        QCOMPARE(cubeCardsMenuItems(section), menu);
        QCOMPARE(section.addButton()->text(), QStringLiteral("Add a Card"));
        QCOMPARE(section.addButton()->isEnabled(), enabled);
        QCOMPARE(section.addButton()->toolTip(), enabled ? QString() : QStringLiteral("The cube holds 6 cards"));
        // The empty label and the row list are shown exactly opposite to each other.
        QCOMPARE(!section.emptyLabel()->isHidden(), section.rows()->items().isEmpty());
        QCOMPARE(section.rows()->isHidden(), section.rows()->items().isEmpty());
    }

    // An item of the menu appends its kind; the menu then no longer offers it.
    void addingAppends()
    {
        CubeScene scene;
        scene.settings->setVivoThemes({"cpu", "weather"});
        CubeCardsSection section(CubePages::cards(scene.model(), *scene.settings));
        // Menu items are found by the object name add- followed by the kind.
        QAction *music = section.addButton()->menu()->findChild<QAction *>(QStringLiteral("add-music"));
        QVERIFY(music);
        music->trigger();
        // Appended at the end of the stored list, after the hidden cpu.
        QCOMPARE(scene.settings->vivoThemes(), (QStringList{"cpu", "weather", "music"}));
        QCOMPARE(section.rows()->items(), (QStringList{"weather#1", "music#1"}));
        QVERIFY(!cubeCardsMenuItems(section).contains(QStringLiteral("Music")));
    }

    // The picture card asks for its picture first and is added whatever the answer; with a
    // picture chosen before, nothing is asked.
    void addingThePicture_data()
    {
        QTest::addColumn<bool>("chosenBefore");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("tag");
        QTest::newRow("cancelled") << false << true << true << true;
        QTest::newRow("chosen") << false << false << true << false;
        QTest::newRow("chosen before") << true << false << false << false;
    }
    void addingThePicture()
    {
        QFETCH(bool, chosenBefore);
        QFETCH(bool, cancel);
        QFETCH(bool, asked);
        QFETCH(bool, tag);
        CubeScene scene;
        scene.settings->setVivoThemes({"weather"});
        const QString picture = scene.writePicture(8, 8, Qt::green);
        if (chosenBefore)
            scene.settings->setVivoPicturePath(picture);
        // Filled by the chooser hook below, which only records the callback and so behaves like a
        // dialog left open.
        std::function<void(const QString &)> answer;
        QWidget *askedOver = nullptr;
        CubeCardsView::setPictureChooser([&](QWidget *parent, const std::function<void(const QString &)> &chosen) {
            askedOver = parent;
            answer = chosen;
        });
        CubeCardsSection section(CubePages::cards(scene.model(), *scene.settings));
        section.addButton()->menu()->findChild<QAction *>(QStringLiteral("add-picture"))->trigger();
        // The chooser was called exactly when no picture had been chosen before.
        QCOMPARE(bool(answer), asked);
        if (asked) {
            // The dialog's parent is the section itself or a widget inside it.
            QVERIFY(section.isAncestorOf(askedOver) || askedOver == &section);
            // Nothing is added while the dialog is open.
            QCOMPARE(scene.settings->vivoThemes(), QStringList{"weather"});
            // A cancel answers with no path; either way the card is still added.
            answer(cancel ? QString() : picture);
        }
        // QTRY because the card may be added only after the answer returns.
        QTRY_COMPARE(scene.settings->vivoThemes(), (QStringList{"weather", "picture"}));
        QCOMPARE(scene.settings->vivoPicturePath().isEmpty(), cancel);
        const QWidget *row = section.row(QStringLiteral("picture#1"));
        QVERIFY(row);
        // The choosePicture tag stays up only while the card has no picture.
        QCOMPARE(!row->findChild<Tag *>(QStringLiteral("choosePicture"))->isHidden(), tag);
    }

    // Each row owns the package slots its card takes: a coin card on slots 2 to 4 is marked
    // for cards 2, 3 and 4. Nothing is marked before a package went out from here or for a
    // card beyond it.
    void showingTag_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("coins");
        QTest::addColumn<int>("sent");       // names of the last package
        QTest::addColumn<OptionalInt>("showing");
        QTest::addColumn<int>("index");
        QTest::addColumn<QStringList>("marked");
        const QStringList three{"bitcoin", "ethereum", "solana"};
        const QStringList cards{"weather", "crypto", "music"};
        // With coins bitcoin, ethereum and solana, weather is slot 1, crypto takes slots 2 to 4
        // and music is slot 5; showing names a 1-based slot.
        QTest::newRow("card 1") << cards << three << 5 << OptionalInt(1) << 0 << QStringList{"weather#1"};
        QTest::newRow("card 2, first coin") << cards << three << 5 << OptionalInt(2) << 0 << QStringList{"crypto#1"};
        QTest::newRow("card 3, second coin") << cards << three << 5 << OptionalInt(3) << 0 << QStringList{"crypto#1"};
        QTest::newRow("card 4, third coin") << cards << three << 5 << OptionalInt(4) << 0 << QStringList{"crypto#1"};
        QTest::newRow("card 5, after the coins") << cards << three << 5 << OptionalInt(5) << 0 << QStringList{"music#1"};
        // With no showing slot, the mark follows the layer index, and index 2 falls inside the
        // coin slots.
        QTest::newRow("as last pointed") << cards << three << 5 << OptionalInt() << 2 << QStringList{"crypto#1"};
        QTest::newRow("nothing sent") << cards << three << 0 << OptionalInt(2) << 0 << QStringList{};
        // Only two names went out, so slot 3 lies beyond the package and nothing is marked.
        QTest::newRow("beyond the package") << cards << three << 2 << OptionalInt(3) << 0 << QStringList{};
        // Without coins crypto takes a single slot, so music moves up to slot 3.
        QTest::newRow("no coins: one slot") << cards << QStringList{} << 3 << OptionalInt(3) << 0 << QStringList{"music#1"};
        // weather 1, crypto 2 to 4, music 5 and claude 6; date would come after the sixth slot.
        QTest::newRow("past the sixth slot") << QStringList{"weather", "crypto", "music", "claude", "date"} << three << 6
                                             << OptionalInt(6) << 0 << QStringList{"claude#1"};
        // Slot 4 falls after the first crypto's two coins and weather, on the second crypto's row.
        QTest::newRow("second of a kind stored twice") << QStringList{"crypto", "weather", "crypto"} << QStringList{"bitcoin", "ethereum"}
                                                       << 5 << OptionalInt(4) << 0 << QStringList{"crypto#2"};
    }
    void showingTag()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, coins);
        QFETCH(int, sent);
        QFETCH(OptionalInt, showing);
        QFETCH(int, index);
        QFETCH(QStringList, marked);
        CubeScene scene;
        scene.settings->setVivoThemes(stored);
        scene.settings->setCryptoCoins(coins);
        CubeArea &cube = scene.cube();
        CubeCardsSection section(CubePages::cards(scene.model(), *scene.settings));
        // Set before the names, so the index is already in place when the names arrive.
        CubeAreaTestAccess::setVivoLayerIndex(cube, index);
        QStringList names;
        for (int i = 1; i <= sent; ++i)
            names << QStringLiteral("Card %1").arg(i);
        cube.setVivoLayerNames(names);
        cube.setVivoLayerShowing(showing);
        QCOMPARE(cubeCardsShowingRows(section), marked);
        const QWidget *row = section.row(section.rows()->items().constFirst());
        // Every row carries the tag with its tooltip, even when the tag is hidden.
        QCOMPARE(row->findChild<Tag *>(QStringLiteral("showing"))->toolTip().contains(QStringLiteral("The card the cube shows right now")),
                 true);
        // The mark goes with the names.
        cube.setVivoLayerNames({});
        QVERIFY(cubeCardsShowingRows(section).isEmpty());
    }

    // What a row says about its card: the coins it shows or asks for, a missing picture.
    void rowNotes_data()
    {
        QTest::addColumn<QStringList>("coins");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("coinText");
        QTest::addColumn<bool>("chooseCoins");
        QTest::addColumn<bool>("choosePicture");
        // A blank coin counts as no coin and an empty path as no picture, so both tags ask for a
        // choice.
        QTest::newRow("nothing chosen") << QStringList{" "} << "" << "" << true << true;
        // One coin shows its symbol and takes one card.
        QTest::newRow("one coin, a picture") << QStringList{"bitcoin"} << "/tmp/p.png" << "BTC · 1 card" << false << false;
        // The unknown id shows its first four characters upper-cased. Two coins take 2 cards.
        QTest::newRow("two coins, one unknown") << QStringList{"ethereum", "<b>pepe-coin</b>"} << ""
                                                << "ETH, <B>PE · 2 cards" << false << true;
    }
    void rowNotes()
    {
        QFETCH(QStringList, coins);
        QFETCH(QString, picture);
        QFETCH(QString, coinText);
        QFETCH(bool, chooseCoins);
        QFETCH(bool, choosePicture);
        CubeScene scene;
        scene.settings->setVivoThemes({"crypto", "picture"});
        CubeCardsSection section(CubePages::cards(scene.model(), *scene.settings));
        // The rows follow the settings while they stay.
        scene.settings->setCryptoCoins(coins);
        scene.settings->setVivoPicturePath(picture);
        const QWidget *coinRow = section.row(QStringLiteral("crypto#1"));
        const QWidget *pictureRow = section.row(QStringLiteral("picture#1"));
        const auto *coinLabel = coinRow->findChild<QLabel *>(QStringLiteral("coins"));
        QCOMPARE(coinLabel->text(), coinText);
        // Plain text, so markup in a coin id is shown as typed rather than rendered.
        QCOMPARE(coinLabel->textFormat(), Qt::PlainText);
        QCOMPARE(!coinLabel->isHidden(), !coinText.isEmpty());
        QCOMPARE(!coinRow->findChild<Tag *>(QStringLiteral("chooseCoins"))->isHidden(), chooseCoins);
        QCOMPARE(!pictureRow->findChild<Tag *>(QStringLiteral("choosePicture"))->isHidden(), choosePicture);
        // Only the picture card's row has a choosePicture tag.
        QVERIFY(!coinRow->findChild<Tag *>(QStringLiteral("choosePicture")));
    }

    // "Settings" opens the card's page with the card selected.
    void settingsOpensTheCard()
    {
        CubeScene scene;
        scene.settings->setVivoThemes({"weather", "crypto"});
        AppModel &model = scene.model();
        CubeCardsSection section(CubePages::cards(model, *scene.settings));
        auto *open = section.row(QStringLiteral("crypto#1"))->findChild<QPushButton *>(QStringLiteral("settings"));
        QCOMPARE(open->toolTip().contains(QStringLiteral("Open Crypto in Cube Cards")), true);
        open->click();
        // The click both selects the crypto card and switches the navigation to the cube cards
        // page.
        QCOMPARE(model.cube().selectedAddon(), Theme(Theme::crypto));
        QCOMPARE(model.nav(), NavItem::cubeCards);
    }
};

QUILLMOR_TEST(CubeCardsSectionTest)
#include "CubeCardsSectionTest.moc"
