/*
 * Tests the tray menu that AppDelegate::statusMenu builds: its first line describing the selected
 * bar and its link, the order and shortcuts of its items, when Publish and Send are enabled, and
 * where publishing from the tray leads. init stores the "menuBar" presence before each test so
 * launching builds a tray menu, and cleanup forgets it again. Each test launches an AppFixture,
 * sets model and settings state through the test-access helpers, then reads the menu through
 * opened(), which opens it so it is rebuilt from that state. The helpers below turn a Kind into a
 * link state and build a module or a running progress.
 */
#include "app/AppFixture.h"
#include "app/MenuBarMenu.h"
#include "cube/CubeArea.h"
#include "publishing/PagePublisher.h"
#include "support/AppModelTestAccess.h"
#include "support/AreaTestAccess.h"
#include "support/TestMain.h"
#include "window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QtTest>

namespace {

using Kind = DiveVezLink::State::Kind;

// Each Kind maps to the State factory of the same name; only reconnecting carries a message. The
// return after the switch is reached only by a value outside the four enumerators, which then
// reads as stopped.
DiveVezLink::State linkState(Kind kind)
{
    switch (kind) {
    case Kind::stopped:
        return DiveVezLink::State::stopped();
    case Kind::connecting:
        return DiveVezLink::State::connecting();
    case Kind::connected:
        return DiveVezLink::State::connected();
    case Kind::reconnecting:
        return DiveVezLink::State::reconnecting(QStringLiteral("The bar did not answer. retry in 4s"));
    }
    return DiveVezLink::State::stopped();
}

// Builds one online module whose type is the given Latin-1 name; enableRules passes "VIVO_CUBE" or
// "SENSE_CUBE" here to decide whether a picture cube is attached.
AttachedModule module(const char *type)
{
    AttachedModule m;
    m.deviceId = QStringLiteral("1");
    m.name = QStringLiteral("Module");
    m.type = QString::fromLatin1(type);
    m.online = true;
    m.serial = QStringLiteral("MOD00001");
    return m;
}

// A progress with one step begun counts as work under way; a default-constructed StepProgress
// counts as none.
StepProgress running()
{
    StepProgress progress;
    progress.begin({{QStringLiteral("upload"), QStringLiteral("Upload")}});
    return progress;
}

// The menu as it opens: each item as "title", "title [key]", "-" for a separator, with
// "(off)" after an item that is disabled.
QStringList opened(AppDelegate &delegate)
{
    // Popping the menu up makes it rebuild its actions as it does whenever it opens; hiding it at
    // once leaves no menu showing between checks.
    QMenu *menu = delegate.statusMenu();
    menu->popup(QPoint(0, 0));
    menu->hide();
    QStringList items;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            items << QStringLiteral("-");
            continue;
        }
        QString item = action->text();
        // The key sequence is rendered as QKeySequence writes it, so "Open Quillmor" with Ctrl+O
        // becomes "Open Quillmor [Ctrl+O]".
        if (!action->shortcut().isEmpty())
            item += QStringLiteral(" [%1]").arg(action->shortcut().toString());
        if (!action->isEnabled())
            item += QStringLiteral(" (off)");
        items << item;
    }
    return items;
}

// Opens the menu first so its actions reflect the current state, then returns the first action
// whose text matches exactly, or null; titles must therefore be given in full, as in "People…".
QAction *item(AppDelegate &delegate, const QString &title)
{
    opened(delegate);
    for (QAction *action : delegate.statusMenu()->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

} // namespace

class MenuBarMenuTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The tray menu exists only with a tray presence, so every test here starts from "menuBar".
    void init() { AppFixture::storePresence(QStringLiteral("menuBar")); }
    void cleanup() { AppFixture::forgetPresence(); }

    // An empty select pairs no bar and selects nothing. "GONE0001" selects a serial that was never
    // paired while the link is connected, so the line has no bar name and falls back to "DiveVez".
    void barLine_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<Kind>("link");
        QTest::addColumn<QString>("line");
        QTest::newRow("no bar") << QString() << Kind::stopped << QStringLiteral("No bar selected");
        QTest::newRow("stopped") << "BAR00001" << Kind::stopped << QStringLiteral("Kitchen: Not connected");
        QTest::newRow("connecting") << "BAR00001" << Kind::connecting << QStringLiteral("Kitchen: Connecting…");
        QTest::newRow("connected") << "BAR00001" << Kind::connected << QStringLiteral("Kitchen: Connected");
        QTest::newRow("reconnecting") << "BAR00001" << Kind::reconnecting << QStringLiteral("Kitchen: Reconnecting…");
        QTest::newRow("no longer paired") << "GONE0001" << Kind::connected << QStringLiteral("DiveVez: Connected");
    }

    void barLine()
    {
        QFETCH(QString, select);
        QFETCH(Kind, link);
        QFETCH(QString, line);
        AppFixture fixture;
        // Only the "Kitchen" bar with serial BAR00001 is paired, and only when a serial is
        // selected.
        if (!select.isEmpty())
            fixture.models.addPairedBar(QStringLiteral("BAR00001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.1"),
                                        QString(64, u'A'), {});
        fixture.launch();
        AppModel &model = fixture.delegate().model();
        // An empty select becomes nullopt, so no serial is selected at all.
        AppModelTestAccess::setSelectedSerial(model, select.isEmpty() ? std::nullopt : std::optional<QString>(select));
        AppModelTestAccess::setLink(model, linkState(link));
        QCOMPARE(MenuBarMenu::barLine(model), line);
        // The same line heads the opened menu and is disabled, so the connected row reads
        // "Kitchen: Connected (off)".
        QCOMPARE(opened(fixture.delegate()).value(0), line + QStringLiteral(" (off)"));
    }

    // A bar whose certificate changed does not pass for one that is reconnecting.
    void barLineSaysTheCertificateChanged()
    {
        AppFixture fixture;
        fixture.models.addPairedBar(QStringLiteral("BAR00001"), QStringLiteral("Kitchen"), QStringLiteral("127.0.0.1"),
                                    QString(64, u'A'), {});
        fixture.launch();
        AppModel &model = fixture.delegate().model();
        // The second argument sets the reconnecting state apart as a changed certificate, so
        // barLine names that instead of "Reconnecting…".
        AppModelTestAccess::setLink(model, DiveVezLink::State::reconnecting(QStringLiteral("The DiveVez presented…"), true));
        QCOMPARE(MenuBarMenu::barLine(model), QStringLiteral("Kitchen: Certificate changed"));
    }

    // A name from the bar shows as it is: an "&" in it marks no keyboard mnemonic.
    void barNameIsPlainText()
    {
        AppFixture fixture;
        fixture.models.addPairedBar(QStringLiteral("BAR00001"), QStringLiteral("R&D bar"), QStringLiteral("127.0.0.1"),
                                    QString(64, u'A'), {});
        fixture.launch();
        opened(fixture.delegate());
        // iconText is derived from text with mnemonic ampersands removed, so it reads "R&D bar"
        // only if the menu escaped the ampersand; an unescaped one would come back as "RD bar".
        QAction *line = fixture.delegate().statusMenu()->actions().value(0);
        QVERIFY(line);
        QCOMPARE(line->iconText(), QStringLiteral("R&D bar: Not connected"));
    }

    // The whole menu, rebuilt each time it opens: here with nothing to send yet.
    void itemsInOrder()
    {
        AppFixture fixture;
        fixture.launch();
        // With no bar, a stopped link and no cards, both sending items are disabled. The
        // separators split the bar line, the sending items, the window items and Quit.
        const QStringList expected{
            QStringLiteral("No bar selected (off)"),
            QStringLiteral("-"),
            QStringLiteral("Publish Quillmor Page (off)"),
            QStringLiteral("Send to Cube (off)"),
            QStringLiteral("-"),
            QStringLiteral("Open Quillmor [Ctrl+O]"),
            QStringLiteral("People… [Ctrl+Alt+P]"),
            QStringLiteral("Settings… [Ctrl+,]"),
            QStringLiteral("-"),
            QStringLiteral("Quit Quillmor [Ctrl+Alt+Q]"),
        };
        QCOMPARE(opened(fixture.delegate()), expected);
    }

    // Columns: the link state, whether core cards and cube cards are set, whether a page or a cube
    // job is running, the module type, and the expected enabling of Publish and Send. Read from
    // the rows: Publish needs a connected link, core cards and no page being published. Send needs
    // a VIVO_CUBE module, cube cards and no cards on their way, and it stays enabled while
    // connecting or reconnecting.
    void enableRules_data()
    {
        QTest::addColumn<Kind>("link");
        QTest::addColumn<bool>("coreCards");
        QTest::addColumn<bool>("publishing");
        QTest::addColumn<QString>("moduleType");
        QTest::addColumn<bool>("cubeCards");
        QTest::addColumn<bool>("sending");
        QTest::addColumn<bool>("publish");
        QTest::addColumn<bool>("send");
        QTest::newRow("all there") << Kind::connected << true << false << "VIVO_CUBE" << true << false << true << true;
        QTest::newRow("reconnecting") << Kind::reconnecting << true << false << "VIVO_CUBE" << true << false << false << true;
        QTest::newRow("connecting") << Kind::connecting << true << false << "VIVO_CUBE" << true << false << false << true;
        QTest::newRow("no page cards") << Kind::connected << false << false << "VIVO_CUBE" << true << false << false << true;
        QTest::newRow("page being published") << Kind::connected << true << true << "VIVO_CUBE" << true << false << false << true;
        QTest::newRow("no picture cube") << Kind::connected << true << false << "SENSE_CUBE" << true << false << true << false;
        QTest::newRow("no cube cards") << Kind::connected << true << false << "VIVO_CUBE" << false << false << true << false;
        QTest::newRow("cards on their way") << Kind::connected << true << false << "VIVO_CUBE" << true << true << true << false;
    }

    void enableRules()
    {
        QFETCH(Kind, link);
        QFETCH(bool, coreCards);
        QFETCH(bool, publishing);
        QFETCH(QString, moduleType);
        QFETCH(bool, cubeCards);
        QFETCH(bool, sending);
        QFETCH(bool, publish);
        QFETCH(bool, send);
        AppFixture fixture;
        fixture.launch();
        AppDelegate &delegate = fixture.delegate();
        AppModel &model = delegate.model();
        AppSettings &settings = delegate.settings();
        // Captured before any change, so the final check can show this earlier opening kept the
        // disabled Publish item.
        const QStringList before = opened(delegate);

        AppModelTestAccess::setLink(model, linkState(link));
        // One core card, "TIME", is enough to publish; an empty list means none.
        settings.setCoreCards(coreCards ? QStringList{QStringLiteral("TIME")} : QStringList{});
        PagePublisherTestAccess::setPageProgress(model.publisher(), publishing ? running() : StepProgress{});
        // The module type from the row is converted back to Latin-1 for module().
        AppModelTestAccess::setModules(model, {module(moduleType.toLatin1().constData())});
        settings.setVivoThemes(cubeCards ? QStringList{QStringLiteral("weather")} : QStringList{});
        CubeAreaTestAccess::setCubeProgress(model.cube(), sending ? running() : StepProgress{});

        // item reopens the menu for each lookup, so each check sees the state just set.
        QCOMPARE(item(delegate, QStringLiteral("Publish Quillmor Page"))->isEnabled(), publish);
        QCOMPARE(item(delegate, QStringLiteral("Send to Cube"))->isEnabled(), send);
        // Built when it opens: the menu opened before the changes did not show them.
        QCOMPARE(before.value(2), QStringLiteral("Publish Quillmor Page (off)"));
    }

    // Only a published page with no foreign pages on the bar is published from the tray; a foreign
    // page or a page never published sends the person to the editor.
    void publishPage_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<bool>("foreignPages");
        QTest::addColumn<bool>("opensEditor");
        QTest::newRow("published, bar holds only ours") << true << false << false;
        QTest::newRow("bar holds pages made elsewhere") << true << true << true;
        QTest::newRow("never published") << false << false << true;
    }

    // Publishing from the tray happens at once only when nothing on the bar would be
    // replaced; otherwise the page editor opens, where replacing is confirmed.
    void publishPage()
    {
        QFETCH(bool, published);
        QFETCH(bool, foreignPages);
        QFETCH(bool, opensEditor);
        AppFixture fixture;
        // With "menuBar" presence and --login-item there is no window, so a visible window
        // afterwards shows the editor was opened.
        fixture.launch({QStringLiteral("--login-item")}); // tray only: no window yet
        AppDelegate &delegate = fixture.delegate();
        AppModel &model = delegate.model();
        QVERIFY(!MainWindow::find());
        // Starting on apps makes a switch to the DiveVez page visible as a change.
        model.setNav(NavItem::apps);
        AppModelTestAccess::setLink(model, DiveVezLink::State::connected());
        delegate.settings().setQuillmorPagePublished(published);
        // "default" and "quillmor.page" are the pages the bar may hold without anything being
        // replaced; the extra "custom-1" is the foreign page.
        PagePublisher::PageList pages{{QStringLiteral("default"), QStringLiteral("Standard")},
                                 {QStringLiteral("quillmor.page"), QStringLiteral("Quillmor")}};
        if (foreignPages)
            pages.append({QStringLiteral("custom-1"), QStringLiteral("Made on the bar")});
        model.publisher().setDivevezPages(pages);

        QAction *publish = item(delegate, QStringLiteral("Publish Quillmor Page"));
        QVERIFY(publish && publish->isEnabled());
        publish->trigger();
        // Opening the editor both moves the page to diveVezPage and shows the main window; when
        // publishing happens at once, neither changes.
        QCOMPARE(model.nav() == NavItem::diveVezPage, opensEditor);
        QCOMPARE(MainWindow::find() != nullptr && MainWindow::find()->isVisible(), opensEditor);
    }

    // Published before, but the bar has not said which pages it holds: nothing is replaced
    // from the tray; the page editor opens, where the question says the pages are unread.
    void publishPageWithUnreadPages()
    {
        AppFixture fixture;
        fixture.launch({QStringLiteral("--login-item")});
        AppDelegate &delegate = fixture.delegate();
        AppModel &model = delegate.model();
        model.setNav(NavItem::apps);
        AppModelTestAccess::setLink(model, DiveVezLink::State::connected());
        delegate.settings().setQuillmorPagePublished(true);
        // setDivevezPages was never called here, so the publisher has not read the bar's pages.
        QVERIFY(!model.publisher().pagesRead());
        QAction *publish = item(delegate, QStringLiteral("Publish Quillmor Page"));
        QVERIFY(publish && publish->isEnabled());
        publish->trigger();
        QCOMPARE(model.nav(), NavItem::diveVezPage);
        // Nothing started working: the tray did not publish while the pages were unread.
        QVERIFY(!model.isWorking());
    }
};

QUILLMOR_TEST(MenuBarMenuTest)
#include "MenuBarMenuTest.moc"
