#include "CubeScene.h"

#include "core/AppModel.h"
#include "core/shared/CryptoStats.h"
#include "cube/pages/CardSettingsSections.h"
#include "cube/pages/CubeCardsView.h"
#include "design/WheelFocusGuard.h"
#include "feeds/crypto/CryptoPane.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/bindings/CubePages.h"
#include "mainwindow/bindings/ModelBinding.h"
#include "protocol/UploadDiag.h"
#include "support/AreaTestAccess.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/ViewTestLook.h"
#include "views/PreviewModel.h"
#include "views/labels/StatusLabel.h"
#include "views/library/LibraryList.h"
#include "views/library/LibraryListModel.h"

#include <QCheckBox>
#include <QItemSelectionModel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <memory>

namespace {

const QString kCardsForecastPath = QStringLiteral("/v1/forecast");

// The weather service's answer; held back until the test releases it, when `held`.
LoopbackHttpStub::Answer cardsForecast(bool held)
{
    const QJsonObject forecast{{QStringLiteral("current"), QJsonObject{{QStringLiteral("temperature_2m"), 21.0},
                                                                       {QStringLiteral("weather_code"), 61},
                                                                       {QStringLiteral("is_day"), 1}}}};
    LoopbackHttpStub::Answer answer = LoopbackHttpStub::json(QJsonDocument(forecast).toJson());
    answer.hold = held;
    return answer;
}

// The page on its own, shown at a size a window gives it.
std::unique_ptr<CubeCardsView> cardsPage(CubeScene &scene)
{
    auto view = std::make_unique<CubeCardsView>(CubePages::cubeCards(scene.model(), *scene.settings));
    view->resize(920, 640);
    view->show();
    return view;
}

void chooseCardKind(CubeCardsView &view, Theme kind)
{
    LibraryList *list = view.list();
    list->setCurrentIndex(list->listModel()->indexOf(kind.rawValue()));
}

// One notch of the wheel over the middle of `control`, `notches` up (or down when negative).
void cardsWheel(QWidget *control, int notches)
{
    const QPointF at = QRectF(control->rect()).center();
    QWheelEvent tick(at, control->mapToGlobal(at), QPoint(), QPoint(0, notches * QWheelEvent::DefaultDeltasPerStep),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &tick);
}

QString cardsPageText(const QWidget *widget)
{
    return widget->isVisibleTo(widget->window()) ? qobject_cast<const StatusLabel *>(widget)->text() : QString();
}

} // namespace

class CubeCardsViewTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }
    void cleanup()
    {
        CubeCardsView::setPictureChooser({});
        UploadDiag::shared().setLast(QString());
    }

    // The router's page factory builds the page for the cube cards.
    void madeByTheFactory()
    {
        CubeScene scene;
        std::unique_ptr<PageView> page(ModelBinding::pageMaker(NavItem::cubeCards)(
            ModelBinding::PageSources{NavItem::cubeCards, scene.model(), *scene.settings, std::nullopt}));
        QVERIFY(qobject_cast<CubeCardsView *>(page.get()));
        QCOMPARE(page->subtitle(), QStringLiteral("Pictures this computer draws for the DezeRude"));
    }

    // While the weather service holds its answer, the date's picture stays on the tile;
    // the weather's replaces it once the answer comes.
    void heldWeatherKeepsTheOldPreview()
    {
        CubeScene scene;
        scene.cube().setSelectedAddon(Theme::date);
        auto view = cardsPage(scene);
        QTRY_COMPARE(view->tileShows(), CubeCardsView::TileShows::picture);
        QVERIFY(!view->preview()->loading());
        const QImage date = *view->preview()->image();

        scene.weather.route(kCardsForecastPath, cardsForecast(true));
        chooseCardKind(*view, Theme::weather);
        QCOMPARE(scene.cube().selectedAddon(), Theme::weather);
        QCOMPARE(view->titleLabel()->text(), QStringLiteral("Weather"));
        QTRY_COMPARE(scene.weather.requests(kCardsForecastPath), 1);
        QVERIFY(view->preview()->loading());
        QCOMPARE(view->tileShows(), CubeCardsView::TileShows::picture);
        QCOMPARE(*view->preview()->image(), date);

        scene.weather.release(kCardsForecastPath);
        QTRY_VERIFY(!view->preview()->loading());
        QVERIFY(view->preview()->image());
        QVERIFY(*view->preview()->image() != date);
    }

    // A render that started earlier and ends later is dropped: the newer kind's picture
    // stays.
    void olderRenderEndingLastIsNeverShown()
    {
        CubeScene scene;
        scene.weather.route(kCardsForecastPath, cardsForecast(true));
        auto view = cardsPage(scene); // on the weather, whose answer is held
        QTRY_COMPARE(scene.weather.requests(kCardsForecastPath), 1);
        QCOMPARE(view->tileShows(), CubeCardsView::TileShows::spinner);

        chooseCardKind(*view, Theme::date);
        QTRY_VERIFY(!view->preview()->loading());
        const QImage date = *view->preview()->image();

        // The held answer goes out; a weather render of the test's own ends after the
        // page's older one.
        scene.weather.route(kCardsForecastPath, cardsForecast(false));
        scene.weather.release(kCardsForecastPath);
        QVERIFY(TestTask::finish(scene.cube().renderTheme(Theme::weather, scene.settings.get())).value.has_value());
        QVERIFY(!view->preview()->loading());
        QCOMPARE(*view->preview()->image(), date);
        QCOMPARE(view->tileShows(), CubeCardsView::TileShows::picture);
    }

    // A new picture draws the preview again, whatever kind is selected; a picture card
    // without a picture shows the dash.
    void newPictureRedraws()
    {
        CubeScene scene;
        scene.cube().setSelectedAddon(Theme::picture);
        auto view = cardsPage(scene);
        QTRY_COMPARE(view->tileShows(), CubeCardsView::TileShows::dash);
        QCOMPARE(view->previewTile()->accessibleName(), QStringLiteral("Preview of Picture"));
        scene.settings->setVivoPicturePath(scene.writePicture(300, 200, Qt::red));
        QTRY_COMPARE(view->tileShows(), CubeCardsView::TileShows::picture);
        QCOMPARE(view->preview()->image()->pixelColor(120, 120), QColor(Qt::red));
    }

    // Other card settings leave the preview as it is until "Redraw Preview".
    void redrawsWhenAsked()
    {
        CubeScene scene;
        scene.cube().setSelectedAddon(Theme::date);
        auto view = cardsPage(scene);
        QTRY_VERIFY(!view->preview()->loading());
        const quint64 token = view->preview()->token();
        scene.settings->setDateStyle(AppSettings::DateStyle::numeric);
        scene.settings->setDateShowYear(false);
        QCOMPARE(view->preview()->token(), token);
        QVERIFY(view->redrawButton()->toolTip().contains(QStringLiteral("Draw the card again with the current settings")));
        view->redrawButton()->click();
        QCOMPARE(view->preview()->token(), token + 1);
        QTRY_VERIFY(!view->preview()->loading());
    }

    // From the coins and the list to the switch and the full label: a listed kind stays
    // switchable at six cards, an unlisted one is not.
    void fullCube_data()
    {
        QTest::addColumn<QStringList>("coins");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<int>("selected"); // Theme::Kind
        QTest::addColumn<bool>("on");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("fullShown");
        const QStringList five{"bitcoin", "ethereum", "solana", "cardano", "dogecoin"};
        const QStringList four{"bitcoin", "ethereum", "solana", "cardano"};
        QTest::newRow("six cards, unlisted kind") << five << QStringList{"crypto", "date"} << int(Theme::weather) << false << false << true;
        QTest::newRow("six cards, listed kind") << five << QStringList{"crypto", "date"} << int(Theme::date) << true << true << false;
        QTest::newRow("six cards, the coins") << five << QStringList{"crypto", "date"} << int(Theme::crypto) << true << true << false;
        QTest::newRow("five cards") << four << QStringList{"crypto", "date"} << int(Theme::weather) << false << true << false;
    }
    void fullCube()
    {
        QFETCH(QStringList, coins);
        QFETCH(QStringList, kinds);
        QFETCH(int, selected);
        const Theme kind(static_cast<Theme::Kind>(selected));
        QFETCH(bool, on);
        QFETCH(bool, enabled);
        QFETCH(bool, fullShown);
        CubeScene scene;
        scene.settings->setCryptoCoins(coins);
        scene.chooseCards(kinds);
        scene.cube().setSelectedAddon(kind);
        auto view = cardsPage(scene);
        QCOMPARE(view->showSwitch()->isChecked(), on);
        QCOMPARE(view->showSwitch()->isEnabled(), enabled);
        QCOMPARE(cardsPageText(view->fullLabel()),
                 fullShown ? QStringLiteral("The cube is full (6 cards). Remove one on the DezeRude page.") : QString());
        QCOMPARE(view->cubeStatus()->isVisibleTo(view.get()), on);
        QCOMPARE(view->openButton()->isVisibleTo(view.get()), on);
        if (on) {
            // Taken off, the kind makes room again.
            view->showSwitch()->click();
            QVERIFY(!scene.settings->vivoCards().contains(kind));
            QVERIFY(!view->showSwitch()->isChecked());
            QVERIFY(view->showSwitch()->isEnabled());
            QVERIFY(!view->fullLabel()->isVisibleTo(view.get()));
        }
    }

    // Turning the picture card on asks for a picture only while there is none; the card is
    // added whatever the user answers.
    void pictureCardOn_data()
    {
        QTest::addColumn<bool>("hadPicture");
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<int>("asked");
        QTest::newRow("no picture, cancelled") << false << true << 1;
        QTest::newRow("no picture, chosen") << false << false << 1;
        QTest::newRow("picture before") << true << false << 0;
    }
    void pictureCardOn()
    {
        QFETCH(bool, hadPicture);
        QFETCH(bool, cancel);
        QFETCH(int, asked);
        CubeScene scene;
        scene.chooseCards({});
        const QString earlier = scene.writePicture(240, 240, Qt::blue);
        if (hadPicture)
            scene.settings->setVivoPicturePath(earlier);
        const QString picked = scene.writePicture(100, 100, Qt::green);
        scene.cube().setSelectedAddon(Theme::picture);
        auto view = cardsPage(scene);
        int chooserCalls = 0;
        QWidget *askedWith = nullptr;
        CubeCardsView::setPictureChooser([&](QWidget *parent, const std::function<void(const QString &)> &chosen) {
            ++chooserCalls;
            askedWith = parent;
            chosen(cancel ? QString() : picked);
        });
        view->showSwitch()->click();
        QCOMPARE(chooserCalls, asked);
        if (asked)
            QCOMPARE(askedWith, view.get());
        QCOMPARE(scene.settings->vivoCards(), QList<Theme>{Theme::picture});
        QVERIFY(view->showSwitch()->isChecked());
        QString path;
        if (hadPicture)
            path = earlier;
        else if (!cancel)
            path = scene.folder.filePath(QStringLiteral("picture.png"));
        QCOMPARE(scene.settings->vivoPicturePath(), path);
    }

    // The state of a listed card: from the last send, the upload's answer and the cube's
    // Wi-Fi.
    void cubeState_data()
    {
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("upload");
        QTest::addColumn<int>("wifi");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind"); // StatusKind
        const QString notSent = QStringLiteral("In the cube's list, not sent yet.");
        const QString lost = QStringLiteral("In the cube's list; the last send did not arrive.");
        QTest::newRow("not sent") << false << "" << 1 << notSent << int(StatusKind::attention);
        QTest::newRow("not sent, an accepted upload of before") << false << "accepted (200)" << 1 << notSent << int(StatusKind::attention);
        QTest::newRow("on the cube") << true << "accepted (200)" << 1 << "On the cube." << int(StatusKind::ok);
        QTest::newRow("not accepted") << true << "rejected: HTTP 500" << 1 << lost << int(StatusKind::attention);
        QTest::newRow("accepted, then off line") << true << "accepted (200)" << 2 << lost << int(StatusKind::attention);
        QTest::newRow("accepted, Wi-Fi joining") << true << "accepted (200)" << 3 << lost << int(StatusKind::attention);
    }
    void cubeState()
    {
        QFETCH(bool, sent);
        QFETCH(QString, upload);
        QFETCH(int, wifi);
        QFETCH(QString, text);
        QFETCH(int, kind);
        CubeScene scene;
        scene.chooseCards({"date"});
        scene.cube().setSelectedAddon(Theme::date);
        auto view = cardsPage(scene);
        QCOMPARE(view->cubeStatus()->text(), QStringLiteral("In the cube's list, not sent yet."));
        UploadDiag::shared().setLast(upload);
        CubeAreaTestAccess::setVivoWiFiState(scene.cube(), wifi);
        if (sent)
            scene.cube().setLastCubeSentAt(QDateTime::currentDateTimeUtc());
        QCOMPARE(view->cubeStatus()->text(), text);
        QCOMPARE(int(view->cubeStatus()->kind()), kind);

        view->openButton()->click();
        QCOMPARE(scene.model().nav(), NavItem::dezeRude);
    }

    // The list: the offered kinds in order, the listed ones marked; a choice selects the
    // kind in the model, and an emptied selection keeps it.
    void kindList()
    {
        CubeScene scene;
        scene.chooseCards({"date", "cpu", "weather"});
        auto view = cardsPage(scene);
        const LibraryListModel *rows = view->list()->listModel();
        QStringList spoken;
        for (int i = 0; i < rows->rowCount(); ++i)
            spoken << rows->index(i).data(Qt::AccessibleTextRole).toString();
        QCOMPARE(spoken, QStringList({"For the DezeRude", "Weather, on the cube", "Music", "Claude", "Crypto", "Calendar",
                                      "Picture", "Date, on the cube"}));
        const LibraryRow date = rows->index(7).data(LibraryListModel::RowRole).value<LibraryRow>();
        QCOMPARE(date.mark(), LibraryRow::Mark::check);
        QCOMPARE(date.check->tip, QStringLiteral("On the cube"));

        QCOMPARE(view->settingsPane()->kind(), Theme::weather);
        chooseCardKind(*view, Theme::calendar);
        QCOMPARE(scene.cube().selectedAddon(), Theme::calendar);
        QCOMPARE(view->settingsPane()->kind(), Theme::calendar);
        QCOMPARE(view->descriptionLabel()->text(), QStringLiteral("Your next events from the calendars you choose, in their colours."));
        view->list()->selectionModel()->clearSelection();
        QCOMPARE(scene.cube().selectedAddon(), Theme::calendar);
        QVERIFY(view->list()->selectionModel()->isSelected(rows->indexOf(QStringLiteral("calendar"))));
        QCOMPARE(view->titleLabel()->text(), QStringLiteral("Calendar"));
    }

    // Scrolling the coins' settings with the wheel after picking the kind in the list: the
    // page scrolls, and no drop-down the pointer passes over changes or stores a thing, the
    // currency and the coin pickers (a coin picked takes a cube card slot) included. Once
    // clicked, a drop-down takes the wheel.
    void wheelOverTheCoinSettingsStoresNothing()
    {
        LoopbackHttpStub prices;
        CryptoStats::Gate gate(prices.url(QString()));
        CryptoStats::Gate::replaceShared(&gate);
        const auto sharedGateBack = qScopeGuard([] { CryptoStats::Gate::replaceShared(nullptr); });
        CubeScene scene;
        scene.settings->setCryptoCoins({"bitcoin", "ethereum"});
        scene.settings->setCryptoCurrency(QStringLiteral("eur"));
        scene.chooseCards({"weather", "crypto", "date"});
        scene.cube().setSelectedAddon(Theme::crypto);
        auto view = cardsPage(scene);
        view->resize(920, 360);
        QVERIFY(QTest::qWaitForWindowActive(view.get()));
        view->list()->setFocus(Qt::MouseFocusReason);
        auto *coins = view->settingsPane()->findChild<CryptoPane *>();
        QVERIFY(coins);
        QScrollArea *page = nullptr;
        for (QWidget *up = coins; up && !page; up = up->parentWidget())
            page = qobject_cast<QScrollArea *>(up);
        QVERIFY(page);
        QScrollBar *bar = page->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        const QString file = scene.folder.path() + u'/' + QLatin1String(AppSettings::fileName);
        const QByteArray stored = Fixture::read(file);
        QVERIFY(!stored.isEmpty());

        cardsWheel(coins->currencyPicker(), -1);
        QVERIFY(bar->value() > 0);
        QCOMPARE(coins->currencyPicker()->currentText(), QStringLiteral("EUR"));
        QCOMPARE(Fixture::read(file), stored);

        QList<QWidget *> controls;
        for (QWidget *widget : view->settingsPane()->findChildren<QWidget *>()) {
            if (WheelFocusGuard::guards(widget))
                controls << widget;
        }
        QCOMPARE(controls.size(), CryptoPane::coinFields + 1);
        // Down and back up: a control that took both ticks would store its first value again,
        // so the file is read after each.
        for (QWidget *control : controls) {
            for (const int notches : {-1, 1}) {
                cardsWheel(control, notches);
                QVERIFY2(Fixture::read(file) == stored, qPrintable(control->accessibleName()));
            }
        }
        QCOMPARE(coins->coinPicker(3)->currentText(), QStringLiteral("None"));

        coins->currencyPicker()->setFocus(Qt::MouseFocusReason);
        cardsWheel(coins->currencyPicker(), -1);
        QCOMPARE(coins->currencyPicker()->currentText(), QStringLiteral("USD"));
        QCOMPARE(scene.settings->cryptoCurrency(), QStringLiteral("usd"));
        // The coins' preview asked for prices; it ends before the page and the gate go.
        QTRY_VERIFY_WITH_TIMEOUT(!view->preview()->loading(), 20000);
    }

    // The page as a person sees it: the coins selected, two of them set.
    void screenshot()
    {
        LoopbackHttpStub prices;
        CryptoStats::Gate gate(prices.url(QString()));
        CryptoStats::Gate::replaceShared(&gate);
        // Today's course, one price an hour up to now.
        QJsonArray points;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 midnight = QDate::currentDate().startOfDay().toMSecsSinceEpoch();
        const int hours = int(qMax<qint64>(2, (now - midnight) / 3600000));
        for (int hour = 0; hour < hours; ++hour)
            points.append(QJsonArray{double(midnight + hour * 3600000LL + 60000), 61200.0 + 900.0 * std::sin(hour / 2.5) + 40.0 * hour});
        const QByteArray course = QJsonDocument(QJsonObject{{QStringLiteral("prices"), points}}).toJson(QJsonDocument::Compact);
        prices.route(QStringLiteral("/api/v3/coins/bitcoin/market_chart"), LoopbackHttpStub::json(course));
        prices.route(QStringLiteral("/api/v3/coins/ethereum/market_chart"), LoopbackHttpStub::json(course));
        CubeScene scene;
        scene.settings->setCryptoCoins({"bitcoin", "ethereum"});
        scene.chooseCards({"weather", "crypto", "date"});
        scene.cube().setSelectedAddon(Theme::crypto);
        auto view = cardsPage(scene);
        QTRY_VERIFY(!view->preview()->loading());
        QCOMPARE(view->tileShows(), CubeCardsView::TileShows::picture);
        QVERIFY(!Screenshot::save(view.get(), QStringLiteral("cube-cards-page")).isEmpty());
        CryptoStats::Gate::replaceShared(nullptr);
    }
};

QUILLMOR_TEST(CubeCardsViewTest)
#include "CubeCardsViewTest.moc"
