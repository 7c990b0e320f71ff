#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/walk/WalkFeed.h"
#include "feeds/walk/WalkRain.h"
#include "feeds/walk/WalkSettings.h"
#include "support/PanePictures.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/ViewTestLook.h"
#include "views/labels/StatusLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>

namespace {
using CalInfo = CalendarSource::CalInfo;

const QList<CalInfo> kCalendars{{"/c/work", "Work", "Office", {0.9, 0.3, 0.2}},
                                {"/c/home", "Home", "Private", {0.2, 0.6, 0.3}},
                                {"/c/club", "Club", "Private", {0.3, 0.4, 0.9}}};

// The pane over a walk feed and settings of its own.
struct PaneHarness {
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(
        SettingsSecrets{[] { return std::optional<QString>(); }, [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
        folder.path());
    std::unique_ptr<WalkFeed> feed;
    CalAuth auth = CalAuth::authorized;

    PaneHarness()
    {
        FeedContext context;
        context.pageId = QStringLiteral("walk");
        context.settings = [this] { return settings.get(); };
        feed = std::make_unique<WalkFeed>(context, WalkFeed::Seams{.folder = folder.path(), .authorization = [this] { return auth; }});
    }
    std::unique_ptr<WalkSettings> pane()
    {
        PaneContext context{.pageId = QStringLiteral("walk"), .settings = *settings, .feed = feed.get()};
        return std::make_unique<WalkSettings>(context, WalkSettings::Seams{[] { return kCalendars; }, [this] { return auth; }});
    }
};
} // namespace

// The Walk settings pane: the calendar choice, the hours, the log's buttons and status.
class WalkSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    void toggled_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("all, one off: the others in list order") << QStringList{} << "/c/home" << false << QStringList{"/c/work", "/c/club"};
        QTest::newRow("last unchosen back on: empty") << QStringList{"/c/club", "/c/work"} << "/c/home" << true << QStringList{};
        QTest::newRow("the only chosen off: empty") << QStringList{"/c/home"} << "/c/home" << false << QStringList{};
        QTest::newRow("a gone calendar is dropped") << QStringList{"/c/gone", "/c/work", "/c/home"} << "/c/home" << false << QStringList{"/c/work"};
        QTest::newRow("order follows the list") << QStringList{"/c/club"} << "/c/work" << true << QStringList{"/c/work", "/c/club"};
    }
    void toggled()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, id);
        QFETCH(bool, on);
        QFETCH(QStringList, stored);
        QCOMPARE(WalkSettings::toggled(chosen, kCalendars, id, on), stored);
        // With a single calendar it cannot be turned off.
        QCOMPARE(WalkSettings::toggled({}, kCalendars.first(1), "/c/work", false), QStringList{});
    }

    void toggleSavesOnceAndShows()
    {
        PaneHarness h;
        const auto pane = h.pane();
        pane->show();
        QSignalSpy saved(h.settings.get(), &AppSettings::walkCalendarsChanged);
        auto *home = pane->findChild<QCheckBox *>("calendar:/c/home");
        QVERIFY(home && home->isChecked());
        home->click();
        QTRY_VERIFY(saved.size() >= 1);
        QCOMPARE(saved.size(), 1);
        QCOMPARE(h.settings->walkCalendars(), (QStringList{"/c/work", "/c/club"}));
        QTRY_VERIFY(!pane->findChild<QCheckBox *>("calendar:/c/home")->isChecked());
    }

    // Calendars here are files the user picks: no permission to grant, a place to pick them.
    void noCalendarsNote()
    {
        PaneHarness h;
        h.auth = CalAuth::denied;
        h.settings->setWalkCalendars({"/c/home"});
        const auto pane = h.pane();
        pane->show();
        auto *note = pane->findChild<QLabel *>("walkNoCalendars");
        QVERIFY(note);
        QCOMPARE(note->text(), "No calendars to read, so walks are not fitted around meetings. The calendars are the folders or "
                               ".ics files you choose in Cube Cards → Calendar.");
        QVERIFY(!pane->findChild<QCheckBox *>("calendar:/c/home"));
        QCOMPARE(h.settings->walkCalendars(), QStringList{"/c/home"});
    }

    void hoursPicker()
    {
        QCOMPARE(WalkSettings::hoursLabel(2.5), "2.5 hours");
        QCOMPARE(WalkSettings::hoursLabel(4), "4 hours");
        PaneHarness h;
        h.settings->setWalkHours(7);
        const auto pane = h.pane();
        auto *hours = pane->findChild<QComboBox *>("walkHours");
        QCOMPARE(hours->count(), 9);
        QCOMPARE(hours->currentText(), "7 hours");
        auto *model = qobject_cast<QStandardItemModel *>(hours->model());
        QVERIFY(!model->item(8)->isEnabled());
        QCOMPARE(h.settings->walkHours(), 7.0); // shown, not rewritten
        auto *to = pane->findChild<QComboBox *>("walkTo");
        QCOMPARE(to->itemText(0), "01:00");
        QCOMPARE(to->itemText(23), "00:00");
    }

    void fiveKeystrokesFiveWrites()
    {
        PaneHarness h;
        const auto pane = h.pane();
        pane->show();
        QSignalSpy written(h.settings.get(), &AppSettings::walkDogChanged);
        QTest::keyClicks(pane->findChild<QLineEdit *>("walkDog"), "Bobby");
        QCOMPARE(written.size(), 5);
        QCOMPARE(h.settings->walkDog(), "Bobby");
    }

    void logButtonsAndUndo()
    {
        FakeClock clock;
        PaneHarness h;
        const auto pane = h.pane();
        pane->show();
        auto *going = pane->findChild<QPushButton *>("walkGoing");
        auto *back = pane->findChild<QPushButton *>("walkBack");
        auto *undo = pane->findChild<QPushButton *>("walkUndo");
        auto *summary = pane->findChild<StatusLabel *>("walkSummary");
        QCOMPARE(summary->text(), "No walks logged yet.");
        QVERIFY(!undo->isEnabled());
        going->click();
        QVERIFY(back->isVisible() && !going->isVisible() && undo->isEnabled());
        QVERIFY(summary->text().startsWith("Out walking for "));
        clock.advance(1500);
        back->click();
        QCOMPARE(h.feed->log().walks.size(), 1);
        QCOMPARE(summary->text(), "Last walk ended now, 25 min.");
        for (int i = 0; i < 9; ++i) {
            clock.advance(3600);
            h.feed->walkedAlready();
        }
        QTRY_COMPARE(pane->findChildren<QWidget *>("walkRow").size(), 8);
        PanePictures::save(pane.get(), "walk-settings");

        clock.advance(3599);
        h.feed->startWalk();
        h.feed->undo(); // redrawn with the last walk 3599 s ago
        QVERIFY(undo->isEnabled());
        clock.advance(1);
        h.feed->startWalk();
        h.feed->undo();
        QVERIFY(!undo->isEnabled());
    }

    void failureShowsSecondLine()
    {
        PaneHarness h;
        const auto pane = h.pane();
        pane->show();
        auto *error = pane->findChild<StatusLabel *>("walkError");
        QVERIFY(error->isHidden());
        // No place is known: the pass leaves its sentence, and the pane shows it.
        TestTask::finish(h.feed->refresh());
        QVERIFY(error->isVisible());
        QCOMPARE(error->text(), WalkRain::noPlace);
    }
};

QUILLMOR_TEST(WalkSettingsTest)
#include "WalkSettingsTest.moc"
