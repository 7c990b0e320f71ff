#include "appicons/AppIcon.h"
#include "appicons/CardIcon.h"
#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "feeds/weather/MacLocation.h"
#include "mainwindow/ContentView.h"
#include "mainwindow/MainWindowLayout.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/bindings/DetailRouter.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "publishing/PagePublisher.h"
#include "publishing/pages/ControlsView.h"
#include "publishing/pages/DiveVezPageView.h"
#include "publishing/pages/PreviewStrip.h"
#include "publishing/pages/PublishConfirmation.h"
#include "support/AppModelFixture.h"
#include "support/AppModelTestAccess.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "views/FormSection.h"
#include "views/DeviceStatusSection.h"
#include "views/PreviewModel.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/ProgressRow.h"
#include "views/rows/ReorderableRows.h"
#include "views/rows/ValueRow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

#include <qcoro/qcorosignal.h>

namespace {

using Card = AppSettings::CoreCard;

Card viewCard(const QString &id)
{
    if (std::optional<Card> card = AppSettings::coreCard(id))
        return *card;
    return Card{id, id, false, QStringLiteral("app.badge"), QString(), std::nullopt};
}

QList<Card> viewCards(const QStringList &ids)
{
    QList<Card> cards;
    for (const QString &id : ids)
        cards << viewCard(id);
    return cards;
}

QStringList screenfulIds(const QList<PreviewStrip::Screenful> &screenfuls)
{
    QStringList out;
    for (const PreviewStrip::Screenful &screenful : screenfuls) {
        QStringList ids;
        for (const Card &card : screenful)
            ids << card.id;
        out << ids.join(QLatin1Char(','));
    }
    return out;
}

// Opens when told to: a loader that returns only then.
class LoaderGate : public QObject
{
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

QCoro::Task<std::optional<QImage>> gatedPicture(LoaderGate *gate, std::optional<QImage> picture)
{
    co_await qCoro(gate, &LoaderGate::opened);
    co_return picture;
}

QImage solidPicture(QRgb color, int side = 480)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

QCoro::Task<std::optional<MacLocation::Fix>> editorNoLocationFix()
{
    co_return std::nullopt;
}

SettingsSecrets viewSecrets()
{
    return SettingsSecrets{[] { return std::optional<QString>(); },
                           [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
}

// A real model (no bar), its settings, and the main window on the Quillmor page.
struct EditorScene {
    AppModelFixture fixture;
    QTemporaryDir folder;
    AppSettings settings{viewSecrets(), folder.path()};
    std::unique_ptr<ContentView> window;

    explicit EditorScene(const QStringList &cards)
    {
        settings.setCoreCards(cards);
        // No place and no weather service: the cover is drawn without weather.
        const QUrl closed(QStringLiteral("http://127.0.0.1:%1/").arg(LoopbackHttpStub::closedPort()));
        fixture.overrides.weather = {[](double) { return editorNoLocationFix(); }, closed, closed, closed, closed};
        // A selected bar that is not there: the page shows, nothing reaches a bar.
        fixture.addPairedBar(QStringLiteral("BAR00001"), QStringLiteral("Desk bar"), QStringLiteral("127.0.0.1"), std::nullopt, QStringLiteral("t0ken"));
        fixture.setBarPorts(LoopbackHttpStub::closedPort(), LoopbackHttpStub::closedPort());
        AppModelTestAccess::useSettings(fixture.makeModel(), &settings); // as the services have them in the app
        window = std::make_unique<ContentView>(ModelBinding::mainWindow(fixture.model(), settings));
        fixture.model().setNav(NavItem::diveVezPage);
        window->resize(900, 900);
        window->show();
    }
    DiveVezPageView *page() const { return qobject_cast<DiveVezPageView *>(window->content()->router()->currentPage()); }
};

// A page of its own with a state the test sets, recording what it asks for.
struct FakePageScene {
    DiveVezPageView::State state;
    int publishes = 0;
    QList<QStringList> stored;
    std::unique_ptr<DiveVezPageView> page;

    FakePageScene()
    {
        DiveVezPageView::Actions actions;
        actions.publish = [this] { ++publishes; };
        actions.storeCards = [this](const QStringList &cards) { stored << cards; };
        page = std::make_unique<DiveVezPageView>(std::move(actions));
        page->setSource([this] { return state; });
    }
};

} // namespace

class PublishViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The footer counts screenfuls by the strip's own rule, so it never says they all fit
    // beside a strip that pages.
    void footers_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("start");
        QTest::newRow("none") << QStringList{} << "0 cards; all fit without scrolling.";
        QTest::newRow("one") << QStringList{"WEATHER"} << "1 card; all fit without scrolling.";
        QTest::newRow("five singles") << QStringList{"WEATHER", "CALENDAR", "CPU", "MEMORY", "NETWORK"}
                                      << "5 cards; all fit without scrolling.";
        QTest::newRow("clock and four") << QStringList{"TIME", "WEATHER", "CALENDAR", "CPU", "MEMORY"}
                                        << "5 cards; they fill 2 screenfuls of 5 places (the clock takes two).";
    }
    void footers()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, start);
        const QList<Card> cards = viewCards(ids);
        QCOMPARE(int(PreviewStrip::screenfuls(cards).size()), start.contains(QStringLiteral("2 screenfuls")) ? 2 : 1);
        const QString footer = DiveVezPageView::cardsFooter(cards);
        QVERIFY2(footer.startsWith(start), qPrintable(footer));
        QVERIFY(footer.endsWith(QStringLiteral("Drag to reorder. Which page the bar shows is on Bar System.")));
    }

    void moves_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QList<int>>("sources");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("all shown") << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C"} << QList<int>{2} << 0 << QStringList{"C", "A", "B"};
        QTest::newRow("hidden id first") << QStringList{"X", "A", "B"} << QStringList{"A", "B"} << QList<int>{1} << 0
                                         << QStringList{"B", "A", "X"};
        QTest::newRow("duplicate hidden ids keep order") << QStringList{"A", "X", "B", "Y", "X"} << QStringList{"A", "B"} << QList<int>{0} << 2
                                                         << QStringList{"B", "A", "X", "Y", "X"};
    }
    void moves()
    {
        QFETCH(QStringList, stored);
        QFETCH(QStringList, shown);
        QFETCH(QList<int>, sources);
        QFETCH(int, destination);
        QFETCH(QStringList, result);
        QCOMPARE(DiveVezPageView::movedCards(stored, viewCards(shown), sources, destination), result);
    }

    void duplicatesGetRowsOfTheirOwn()
    {
        QCOMPARE(DiveVezPageView::rowIds(viewCards({"CPU", "TIME", "CPU", "CPU"})), (QStringList{"CPU", "TIME", "CPU#2", "CPU#3"}));
        EditorScene scene({"CPU", "CPU", "MUSIC"});
        QTRY_VERIFY(scene.page());
        QCOMPARE(scene.page()->cardRows()->items(), (QStringList{"CPU", "CPU#2", "MUSIC"}));
        QVERIFY(scene.page()->cardRow(QStringLiteral("CPU#2")));
    }

    void editorFollowsTheModel()
    {
        EditorScene scene({"NOPE", "CPU", "WEATHER"});
        QTRY_VERIFY(scene.page());
        DiveVezPageView *page = scene.page();
        QCOMPARE(page->subtitle(), QStringLiteral("Quillmor page"));
        // The status section is the bar's device status, the progress row among its rows,
        // refreshing itself while shown.
        auto *status = qobject_cast<DeviceStatusSection *>(page->statusSection());
        QVERIFY(status);
        QCOMPARE(status->kind(), DeviceStatusSection::Kind::bar);
        QVERIFY(status->isAncestorOf(page->progressRow()));
        QVERIFY(status->showingRow()->isVisibleTo(page));
        QVERIFY(status->loop().isRunning());
        QVERIFY(page->cardsSection()->footer()->text().startsWith(QStringLiteral("2 cards;")));
        QVERIFY(page->keySection()->isVisibleTo(page));
        QVERIFY(page->cardRow(QStringLiteral("WEATHER"))->findChild<QWidget *>(QStringLiteral("needsKey"))->isVisibleTo(page));

        // Add menu: sense cards offered but disabled without a sense cube.
        const auto addItem = [page](const QString &id) { return page->addButton()->menu()->findChild<QAction *>(QStringLiteral("add-") + id); };
        QVERIFY(!addItem(QStringLiteral("CPU")));
        QAction *temperature = addItem(QStringLiteral("SENSE_TEMP"));
        QVERIFY(temperature);
        QVERIFY(!temperature->isEnabled());
        QCOMPARE(temperature->text(), QStringLiteral("Temperature (no RuvuzIvod found)"));
        AttachedModule sense;
        sense.type = QStringLiteral("SENSE_CUBE");
        sense.serial = QStringLiteral("S1");
        sense.deviceId = QStringLiteral("9");
        AppModelTestAccess::setModules(scene.fixture.model(), {sense});
        temperature = addItem(QStringLiteral("SENSE_TEMP"));
        QVERIFY(temperature->isEnabled());
        temperature->trigger();
        QCOMPARE(scene.settings.coreCards(), (QStringList{"NOPE", "CPU", "WEATHER", "SENSE_TEMP"}));
        QCOMPARE(scene.window->undoStack()->count(), 0); // adding has no undo

        // Remove the weather card: the key section goes; undo brings the list back as it was.
        page->remove(viewCard(QStringLiteral("WEATHER")));
        QCOMPARE(scene.settings.coreCards(), (QStringList{"NOPE", "CPU", "SENSE_TEMP"}));
        QVERIFY(!page->keySection()->isVisibleTo(page));
        QUndoStack *undo = scene.window->undoStack();
        QCOMPARE(undo->undoText(), QStringLiteral("Remove Weather (bar's own)"));
        QAction *undoItem = scene.window->editMenu()->findChild<QAction *>(QStringLiteral("undo"));
        QCOMPARE(undoItem->text(), QStringLiteral("Undo Remove Weather (bar's own)"));
        QCOMPARE(undoItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
        undoItem->trigger();
        QCOMPARE(scene.settings.coreCards(), (QStringList{"NOPE", "CPU", "WEATHER", "SENSE_TEMP"}));
        QCOMPARE(scene.window->editMenu()->findChild<QAction *>(QStringLiteral("redo"))->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
        undo->redo();
        QCOMPARE(scene.settings.coreCards(), (QStringList{"NOPE", "CPU", "SENSE_TEMP"}));
        undo->undo();
        QCOMPARE(scene.settings.coreCards(), (QStringList{"NOPE", "CPU", "WEATHER", "SENSE_TEMP"}));

        // A move within the shown list sends the hidden id to the end and registers no undo.
        const int before = undo->count();
        Q_EMIT page->cardRows()->moveRequested({1}, 0);
        QCOMPARE(scene.settings.coreCards(), (QStringList{"WEATHER", "CPU", "SENSE_TEMP", "NOPE"}));
        QCOMPARE(undo->count(), before);

        // The primary action sits in the toolbar, filled, with its key.
        QAction *publish = page->publishAction();
        QCOMPARE(page->primaryAction(), publish);
        QCOMPARE(publish->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
        QVERIFY(scene.window->toolbar()->actions().contains(publish));
        auto *button = qobject_cast<QToolButton *>(scene.window->toolbar()->widgetForAction(publish));
        QVERIFY(button);
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        QVERIFY(publish->isEnabled());
        scene.settings.setCoreCards({});
        QVERIFY(!publish->isEnabled());
        QVERIFY(page->emptyLabel()->isVisibleTo(page));
    }

    void everyCardOnThePage()
    {
        QStringList all;
        for (const Card &card : AppSettings::allCoreCards())
            all << card.id;
        EditorScene scene(all);
        QTRY_VERIFY(scene.page());
        QVERIFY(!scene.page()->addButton()->isEnabled());
        QCOMPARE(scene.page()->addButton()->toolTip(), QStringLiteral("Every card is on the page."));
    }

    void publishAsksFirst_data()
    {
        QTest::addColumn<bool>("published");
        QTest::addColumn<QStringList>("foreign");
        QTest::addColumn<bool>("asks");
        QTest::newRow("never published, nothing foreign") << false << QStringList() << true;
        QTest::newRow("published, nothing foreign") << true << QStringList() << false;
        QTest::newRow("published, foreign pages") << true << QStringList{"A", "B"} << true;
    }
    void publishAsksFirst()
    {
        QFETCH(bool, published);
        QFETCH(QStringList, foreign);
        QFETCH(bool, asks);
        FakePageScene scene;
        scene.state.storedCards = {"CPU"};
        scene.state.shownCards = viewCards({"CPU"});
        scene.state.published = published;
        scene.state.foreignPages = foreign;
        scene.page->refresh();
        scene.page->show();
        scene.page->publishAction()->trigger();
        QCOMPARE(scene.page->confirmation() != nullptr, asks);
        QCOMPARE(scene.publishes, asks ? 0 : 1);
        if (!asks)
            return;
        PublishConfirmation *confirm = scene.page->confirmation();
        QCOMPARE(confirm->text(), QStringLiteral("Replace the bar's pages?"));
        QCOMPARE(confirm->windowModality(), Qt::WindowModal);
        QCOMPARE(confirm->informativeText(), PublishConfirmation::message(foreign));
        confirm->cancelButton()->click();
        QCOMPARE(scene.publishes, 0);
        QTRY_VERIFY(!scene.page->confirmation());
        scene.page->publish();
        scene.page->confirmation()->replaceButton()->click();
        QCOMPARE(scene.publishes, 1);
    }
    void confirmationTexts()
    {
        QCOMPARE(PublishConfirmation::message({"A", "B"}),
                 QStringLiteral("These pages were made in the official app and will be removed: A, B."));
        QVERIFY(PublishConfirmation::message({}).endsWith(QStringLiteral("none were found.")));
        // Names from the bar are never read as markup.
        PublishConfirmation confirm({QStringLiteral("<b>x</b>")}, {}, nullptr);
        QCOMPARE(confirm.findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))->textFormat(), Qt::PlainText);
    }
    void publishDisabledWhileWorking()
    {
        FakePageScene scene;
        scene.state.storedCards = {"CPU"};
        scene.state.published = true;
        scene.state.publishing = true;
        scene.page->refresh();
        QVERIFY(!scene.page->publishAction()->isEnabled());
        scene.page->publish(); // Ctrl+Return while a run goes on
        QCOMPARE(scene.publishes, 0);
        scene.state.publishing = false;
        scene.state.progress.progress.begin({{QStringLiteral("cover"), QStringLiteral("Clock picture")}});
        scene.state.progress.progress.run(QStringLiteral("cover"), QString());
        scene.page->refresh();
        QVERIFY(!scene.page->publishAction()->isEnabled());
    }

    void progressForms_data()
    {
        QTest::addColumn<QString>("record"); // none, running, failed, succeeded
        QTest::addColumn<int>("finishedAgo");
        QTest::addColumn<bool>("lastAt");
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("timer");
        QTest::newRow("no steps, never") << "none" << 0 << false << int(ProgressRow::Form::summary) << false;
        QTest::newRow("running") << "running" << 0 << true << int(ProgressRow::Form::steps) << false;
        QTest::newRow("failed long ago") << "failed" << 300 << true << int(ProgressRow::Form::steps) << false;
        QTest::newRow("succeeded 5 s ago") << "succeeded" << 5 << true << int(ProgressRow::Form::steps) << true;
        QTest::newRow("succeeded 25 s ago") << "succeeded" << 25 << true << int(ProgressRow::Form::summary) << false;
        QTest::newRow("succeeded, no last time") << "succeeded" << 25 << false << int(ProgressRow::Form::steps) << false;
    }
    void progressForms()
    {
        QFETCH(QString, record);
        QFETCH(int, finishedAgo);
        QFETCH(bool, lastAt);
        QFETCH(int, form);
        QFETCH(bool, timer);
        FakeClock clock;
        ProgressRow::State state{{}, std::nullopt, QStringLiteral("Published"), QStringLiteral("Not published yet.")};
        if (record != QLatin1String("none")) {
            state.progress.begin({{QStringLiteral("a"), QStringLiteral("First")}, {QStringLiteral("b"), QStringLiteral("Second")}});
            state.progress.startedAt = clock.now().addSecs(-finishedAgo - 1);
            if (record == QLatin1String("running")) {
                state.progress.finishedAt.reset();
                state.progress.run(QStringLiteral("a"), QString());
            }
            if (record == QLatin1String("failed"))
                state.progress.fail(QStringLiteral("a"), QStringLiteral("The bar said no."));
            if (record == QLatin1String("succeeded")) {
                state.progress.done(QStringLiteral("a"), QStringLiteral("3 cards"));
                state.progress.done(QStringLiteral("b"));
            }
            if (state.progress.finishedAt)
                state.progress.finishedAt = clock.now().addSecs(-finishedAgo);
        }
        if (lastAt)
            state.lastAt = clock.now().addSecs(-finishedAgo);
        ProgressRow row;
        row.setState(state);
        QCOMPARE(int(row.form()), form);
        QCOMPARE(row.redrawPending(), timer);
        if (form == int(ProgressRow::Form::summary)) {
            auto *summary = row.findChild<StatusLabel *>(QStringLiteral("progressSummary"));
            QCOMPARE(summary->kind(), lastAt ? StatusKind::ok : StatusKind::info);
            QCOMPARE(summary->text(), ProgressRow::summaryText(state));
            QVERIFY(summary->text().startsWith(lastAt ? QStringLiteral("Published ") : QStringLiteral("Not published yet.")));
        }
        if (record == QLatin1String("failed"))
            QCOMPARE(row.findChild<StatusLabel *>(QStringLiteral("progressFailure"))->text(), QStringLiteral("The bar said no."));
        if (record == QLatin1String("succeeded") && form == int(ProgressRow::Form::steps)) {
            QCOMPARE(row.findChild<QWidget *>(QStringLiteral("step-a"))->findChildren<QLabel *>(QStringLiteral("stepNote")).size(), 1);
            QCOMPARE(row.findChild<QWidget *>(QStringLiteral("step-b"))->findChildren<QLabel *>(QStringLiteral("stepNote")).size(), 0);
        }
        if (timer) {
            // Once the 20 seconds are over the same state gives the summary.
            clock.advance(16);
            QCOMPARE(ProgressRow::formFor(state, clock.now()), ProgressRow::Form::summary);
        }
    }

    void previewKeepsTheLatest()
    {
        PreviewModel model;
        LoaderGate a;
        LoaderGate b;
        model.reload([&a] { return gatedPicture(&a, solidPicture(qRgb(255, 0, 0))); });
        model.reload([&b] { return gatedPicture(&b, solidPicture(qRgb(0, 0, 255))); });
        QVERIFY(model.loading());
        b.open();
        QTRY_VERIFY(!model.loading());
        QCOMPARE(model.image()->pixel(0, 0), qRgb(0, 0, 255));
        a.open(); // the older one returns late: dropped
        QTest::qWait(50);
        QCOMPARE(model.image()->pixel(0, 0), qRgb(0, 0, 255));

        LoaderGate c;
        LoaderGate d;
        model.reload([&c] { return gatedPicture(&c, solidPicture(qRgb(0, 255, 0))); });
        model.reload([&d] { return gatedPicture(&d, std::nullopt); });
        c.open(); // older returns first: still loading, picture unchanged
        QTest::qWait(50);
        QVERIFY(model.loading());
        QCOMPARE(model.image()->pixel(0, 0), qRgb(0, 0, 255));
        d.open(); // the latest gave nothing: the picture goes
        QTRY_VERIFY(!model.loading());
        QVERIFY(!model.image().has_value());
    }

    void screenfuls_data()
    {
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("screenfuls");
        QTest::newRow("none") << QStringList() << QStringList{""};
        QTest::newRow("five") << QStringList{"A", "B", "C", "D", "E"} << QStringList{"A,B,C,D,E"};
        QTest::newRow("six") << QStringList{"A", "B", "C", "D", "E", "F"} << QStringList{"A,B,C,D,E", "F"};
        QTest::newRow("clock and three") << QStringList{"TIME", "A", "B", "C"} << QStringList{"TIME,A,B,C"};
        QTest::newRow("clock and four") << QStringList{"TIME", "A", "B", "C", "D"} << QStringList{"TIME,A,B,C", "D"};
        QTest::newRow("four then clock") << QStringList{"A", "B", "C", "D", "TIME"} << QStringList{"A,B,C,D", "TIME"};
        QTest::newRow("two clocks") << QStringList{"TIME", "TIME", "TIME"} << QStringList{"TIME,TIME", "TIME"};
    }
    void screenfuls()
    {
        QFETCH(QStringList, cards);
        QFETCH(QStringList, screenfuls);
        QCOMPARE(screenfulIds(PreviewStrip::screenfuls(viewCards(cards))), screenfuls);
    }

    void stripClamps()
    {
        PreviewStrip strip;
        strip.setState({{}, 0, std::nullopt});
        QVERIFY(strip.previousButton()->isHidden());
        QVERIFY(strip.counter()->isHidden());
        QCOMPARE(strip.accessibleLabel(), QStringLiteral("Preview: "));
        QVERIFY(!strip.findChild<QLabel *>(QStringLiteral("stripEmpty"))->isHidden());

        QSignalSpy asked(&strip, &PreviewStrip::stripPageRequested);
        strip.setState({viewCards({"A", "B", "C", "D", "E", "F"}), 2, std::nullopt});
        QCOMPARE(strip.shown(), 1);
        QCOMPARE(strip.counter()->text(), QStringLiteral("Screenful 2 of 2"));
        QVERIFY(!strip.nextButton()->isEnabled());
        QVERIFY(strip.previousButton()->isEnabled());
        QCOMPARE(strip.accessibleLabel(), QStringLiteral("Preview: F"));
        strip.previousButton()->click();
        QCOMPARE(asked.takeFirst().at(0).toInt(), 0);
    }

    // The clock tile shows the whole square cover: its top and bottom edges (the weather
    // symbol and the time) stay inside the wide tile.
    void clockTileShowsTheWholeCover()
    {
        QImage cover(100, 100, QImage::Format_ARGB32_Premultiplied);
        cover.fill(Qt::gray);
        for (int y = 0; y < 10; ++y) {
            for (int x = 0; x < 100; ++x) {
                cover.setPixelColor(x, y, Qt::green);
                cover.setPixelColor(x, 99 - y, Qt::yellow);
            }
        }
        PreviewStrip strip;
        strip.setState({viewCards({"TIME"}), 0, cover});
        auto *tile = strip.findChild<QWidget *>(QStringLiteral("tile-TIME"));
        QVERIFY(tile);
        const QImage shown = tile->grab().toImage();
        const int middle = shown.width() / 2;
        const qreal ratio = shown.devicePixelRatio();
        QCOMPARE(shown.pixelColor(middle, int(3 * ratio)), QColor(Qt::green));
        QCOMPARE(shown.pixelColor(middle, shown.height() - 1 - int(3 * ratio)), QColor(Qt::yellow));
    }

    void iconAddressesReachNothingUnsafe()
    {
        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer big;
        big.contentType = "image/png";
        big.body = QByteArray(5 * 1024 * 1024, 'x');
        stub.route(QStringLiteral("/big.png"), big);
        LoopbackHttpStub::Answer slow;
        slow.hold = true;
        stub.route(QStringLiteral("/slow.png"), slow);
        const QStringList addresses{
            QStringLiteral("file:///etc/passwd"), QStringLiteral("data:image/png;base64,iVBORw0KGgo="), QStringLiteral("javascript:alert(1)"),
            QStringLiteral("icons/a.png"), stub.url(QStringLiteral("/big.png")).toString(), stub.url(QStringLiteral("/slow.png")).toString(),
        };
        PagePublisher::AppList apps;
        QList<Card> cards;
        for (int i = 0; i < addresses.size(); ++i) {
            DiveVezSession::AppInfo app;
            app.packageName = QStringLiteral("com.x.app%1").arg(i);
            app.appName = QStringLiteral("App %1").arg(i);
            app.allowProfile = true;
            app.iconUrl = addresses.at(i);
            apps << app;
        }
        for (const DiveVezSession::AppInfo &app : std::as_const(apps))
            cards << *PagePublisher::coreCard(QStringLiteral("APP:") + app.packageName, apps);
        PreviewStrip strip;
        strip.setState({cards.mid(0, 5), 0, std::nullopt});
        strip.show();
        PreviewStrip second;
        second.setState({cards.mid(5), 0, std::nullopt});
        second.show();
        QTest::qWait(1000);
        QCOMPARE(stub.totalRequests(), stub.requests(QStringLiteral("/big.png")) + stub.requests(QStringLiteral("/slow.png")));
        const QList<CardIcon *> icons = strip.findChildren<CardIcon *>() + second.findChildren<CardIcon *>();
        QCOMPARE(icons.size(), 6);
        for (int i = 0; i < 4; ++i) {
            QVERIFY2(!icons.at(i)->appIcon(), qPrintable(addresses.at(i)));
            QVERIFY(icons.at(i)->symbolView());
        }
        for (int i = 4; i < 6; ++i) {
            QVERIFY(icons.at(i)->appIcon());
            QVERIFY2(icons.at(i)->appIcon()->face() != AppIcon::Face::picture, qPrintable(addresses.at(i)));
        }
        stub.release(QStringLiteral("/slow.png"));
    }

    void controlsTexts()
    {
        FakeClock clock;
        QCOMPARE(ControlsView::lastUsedText(std::nullopt, clock.now()), QStringLiteral("Not yet"));
        QCOMPARE(ControlsView::lastUsedText(clock.now().addMSecs(-3700), clock.now()), QStringLiteral("3 s ago"));
        QCOMPARE(ControlsView::subtitleFor(false, false), QString());
        QCOMPARE(ControlsView::subtitleFor(true, true), QStringLiteral("DaziRov and RozEzu"));
        QCOMPARE(ControlsView::subtitleFor(false, true), QStringLiteral("RozEzu"));
    }

    // The speakers row names the device and, when the knob cannot turn anything, why.
    void controlsSpeakers_data()
    {
        QTest::addColumn<bool>("soundServer");
        QTest::addColumn<std::optional<int>>("deviceVolume");
        QTest::addColumn<OptionalInt>("knobVolume");
        QTest::addColumn<QString>("text");
        const std::optional<int> noControl;
        QTest::newRow("no sound server") << false << noControl << OptionalInt(40)
                                         << "No sound server is running (PulseAudio or PipeWire), so the knob has no speakers to turn.";
        QTest::newRow("no volume control, even after a push")
            << true << noControl << OptionalInt(40)
            << "USB Audio has no volume control. Choose other speakers in the desktop's sound settings.";
        QTest::newRow("the bar's last volume") << true << std::optional<int>(30) << OptionalInt(40) << "USB Audio · 40 %";
        QTest::newRow("the device's volume") << true << std::optional<int>(30) << OptionalInt() << "USB Audio · 30 %";
    }
    void controlsSpeakers()
    {
        QFETCH(bool, soundServer);
        QFETCH(std::optional<int>, deviceVolume);
        QFETCH(OptionalInt, knobVolume);
        QFETCH(QString, text);
        ControlsView::State state;
        state.soundServer = soundServer;
        state.speakers = soundServer ? QStringLiteral("USB Audio") : QString();
        state.deviceVolume = deviceVolume;
        state.lastKnobVolume = knobVolume;
        QCOMPARE(ControlsView::speakersText(state), text);
    }

    void controlsPage()
    {
        FakeClock clock;
        ControlsView::State state;
        state.hasKnob = true;
        state.hasDot = true;
        state.soundServer = true;
        state.speakers = QStringLiteral("Built-in Audio");
        state.deviceVolume = 35;
        state.lastVolumePushAt = clock.now().addSecs(-3);
        int opened = 0;
        ControlsView view(ControlsView::Actions{[&opened] { ++opened; }});
        view.setSource([&state] { return state; });
        view.resize(640, 640);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(view.subtitle(), QStringLiteral("DaziRov and RozEzu"));
        QCOMPARE(view.lastUsedLabel()->text(), QStringLiteral("3 s ago"));
        QVERIFY(view.redrawsLastUsed());
        QVERIFY(view.findChild<StatusLabel *>(QStringLiteral("noCube")));
        view.findChild<QPushButton *>(QStringLiteral("openDiveVez"))->click();
        QCOMPARE(opened, 1);
        const QString shot = Screenshot::save(&view, QStringLiteral("controls-page"));
        QVERIFY(!shot.isEmpty());

        state.hasCube = true;
        state.published = true;
        view.refresh();
        QVERIFY(!view.findChild<StatusLabel *>(QStringLiteral("noCube")));
        QVERIFY(!view.findChild<QPushButton *>(QStringLiteral("openDiveVez")));
        view.hide();
        QVERIFY(!view.redrawsLastUsed());
    }

    void screenshots()
    {
        EditorScene scene({"TIME", "WEATHER", "WORLD_TIME", "CPU", "MEMORY", "NEXT_LAYER", "MUSIC"});
        QTRY_VERIFY(scene.page());
        DiveVezPageView *page = scene.page();
        // The page draws its own cover (no weather: the service is not there) for the clock tile.
        QTRY_VERIFY_WITH_TIMEOUT(page->cover().image().has_value() && !page->cover().loading(), 15000);
        QCOMPARE(page->preview()->screenfulCount(), 2);
        QVERIFY(page->preview()->findChild<QWidget *>(QStringLiteral("tile-TIME")));
        QVERIFY(QTest::qWaitForWindowExposed(scene.window.get()));
        QVERIFY(!Screenshot::save(scene.window.get(), QStringLiteral("page-editor")).isEmpty());

        AppSettings &settings = scene.settings;
        settings.setQuillmorPagePublished(false);
        QWidget host;
        host.resize(640, 300);
        host.show();
        auto *confirm = new PublishConfirmation({QStringLiteral("Work"), QStringLiteral("Games")}, {}, &host);
        confirm->open();
        QVERIFY(QTest::qWaitForWindowExposed(confirm));
        QVERIFY(!Screenshot::save(confirm, QStringLiteral("publish-confirmation")).isEmpty());
        confirm->close();
    }
};

QUILLMOR_TEST(PublishViewsTest)
#include "PublishViewsTest.moc"
