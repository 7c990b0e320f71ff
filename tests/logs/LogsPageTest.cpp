#include "foundation/WireLog.h"
#include "logs/LogLines.h"
#include "logs/pages/LogLineFilter.h"
#include "logs/pages/LogsView.h"
#include "mainwindow/Screenshot.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/EmptyState.h"
#include "views/FilterBar.h"
#include "views/SearchField.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <thread>

namespace {
// A wire log of its own, switched on, in a temporary folder.
struct OwnLog {
    QTemporaryDir dir;
    QSettings defaults{dir.path() + QStringLiteral("/defaults.ini"), QSettings::IniFormat};
    WireLog log{dir.path() + QStringLiteral("/app"), &defaults};
    explicit OwnLog(bool on = true) { log.setEnabled(on); }
};

// Every signal a view could redraw on.
struct ModelSignals {
    explicit ModelSignals(QAbstractItemModel *model)
        : inserted(model, &QAbstractItemModel::rowsInserted)
        , removed(model, &QAbstractItemModel::rowsRemoved)
        , reset(model, &QAbstractItemModel::modelReset)
        , changed(model, &QAbstractItemModel::dataChanged)
        , layout(model, &QAbstractItemModel::layoutChanged)
    {
    }
    qsizetype total() const { return inserted.size() + removed.size() + reset.size() + changed.size() + layout.size(); }
    QSignalSpy inserted, removed, reset, changed, layout;
};

void clickButton(QMessageBox *box, const QString &title)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == title)
            button->click();
    }
}

QString lineText(const QString &line)
{
    // "<date> <time> >> text": the part after the marker.
    return line.section(QLatin1Char(' '), 3);
}
} // namespace

class LogsPageTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    // A writer thread fills the log while the page polls: the page ends up with exactly the
    // ring, newest first, and every poll only added and dropped rows.
    void writerThreadWhilePagePolls()
    {
        ScopedTimeScale fast(0.001);
        OwnLog own;
        LogsView page(own.log, [] { return true; });
        ModelSignals seen(&page.watcher().lines());
        page.show();
        QVERIFY(page.watcher().isPolling());

        std::atomic<bool> done{false};
        std::thread writer([&] {
            for (int i = 0; i < 2500; ++i)
                own.log.sent(QStringLiteral("line %1").arg(i));
            done = true;
        });
        QTRY_VERIFY(done.load());
        writer.join();
        QTRY_VERIFY(page.shownLines().value(0).endsWith(QStringLiteral(">> line 2499")));

        QStringList ring = own.log.recent();
        std::reverse(ring.begin(), ring.end());
        QCOMPARE(page.shownLines(), ring);
        QCOMPARE(page.shownLines().size(), WireLog::ringCap);
        // Rows were only added, dropped or (where the writer outran a poll by more than the
        // ring holds) rebuilt; never changed in place or reordered.
        QVERIFY(seen.inserted.size() + seen.reset.size() > 0);
        QVERIFY(seen.changed.isEmpty());
        QVERIFY(seen.layout.isEmpty());
        QVERIFY(page.list()->isVisible());
    }

    void idlePollTouchesNothing()
    {
        OwnLog own;
        LogWatcher watcher(own.log, [] { return true; });
        watcher.poll();
        QCOMPARE(watcher.lines().rowCount(), 1); // "diagnostic log turned on"
        ModelSignals seen(&watcher.lines());
        watcher.poll();
        watcher.poll();
        QCOMPARE(seen.total(), 0);
    }

    // The same line again, with the ring full, is a new line: the count, not the last
    // line's text, tells.
    void repeatedLineAtFullRingStillShows()
    {
        OwnLog own;
        for (int i = 0; i < WireLog::ringCap; ++i)
            own.log.sent(QStringLiteral("same"));
        LogWatcher watcher(own.log, [] { return true; });
        watcher.poll();
        QCOMPARE(watcher.lines().rowCount(), WireLog::ringCap);
        ModelSignals seen(&watcher.lines());
        own.log.sent(QStringLiteral("same"));
        watcher.poll();
        QCOMPARE(seen.inserted.size(), 1);
        QCOMPARE(seen.removed.size(), 1);
        QCOMPARE(seen.reset.size(), 0);
        QCOMPARE(watcher.lines().rowCount(), WireLog::ringCap);
        QCOMPARE(watcher.lines().lines(), own.log.recent());
    }

    void intervalFollowsTheMainWindow_data()
    {
        QTest::addColumn<bool>("onScreen");
        QTest::addColumn<double>("seconds");
        QTest::newRow("on screen") << true << 2.0;
        QTest::newRow("hidden or covered") << false << 10.0;
    }

    void intervalFollowsTheMainWindow()
    {
        QFETCH(bool, onScreen);
        QFETCH(double, seconds);
        ScopedTimeScale slow(1);
        OwnLog own;
        bool visible = onScreen;
        LogWatcher watcher(own.log, [&visible] { return visible; });
        QCOMPARE(watcher.interval(), seconds);
        watcher.start();
        const auto *timer = watcher.findChild<QTimer *>();
        QVERIFY(timer && timer->isActive());
        QCOMPARE(timer->interval(), int(seconds * 1000));
        QSignalSpy inserted(&watcher.lines(), &QAbstractItemModel::rowsInserted);
        own.log.sent(QStringLiteral("new"));
        watcher.start(); // polling already: no second start, so no poll now
        QCOMPARE(inserted.size(), 0);
        watcher.cancel();
        QVERIFY(!watcher.isPolling());
    }

    void filterTrimsBlanksNotLineBreaks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("shown");
        const QStringList all{QStringLiteral("-- plain"), QStringLiteral("-- Adb"), QStringLiteral("-- ADB up"), QStringLiteral("-- adb")};
        QTest::newRow("empty") << QString() << all;
        QTest::newRow("spaces around") << QStringLiteral("  adb \t") << QStringList{all[1], all[2], all[3]};
        QTest::newRow("only blanks") << QStringLiteral("   ") << all;
        QTest::newRow("line break kept") << QStringLiteral("adb\n") << QStringList();
        QTest::newRow("inner space kept") << QStringLiteral(" adb up ") << QStringList{all[2]};
        QTest::newRow("nothing matches") << QStringLiteral("zzz") << QStringList();
    }

    void filterTrimsBlanksNotLineBreaks()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, shown);
        LogLines lines;
        QStringList oldestFirst{QStringLiteral("-- adb"), QStringLiteral("-- ADB up"), QStringLiteral("-- Adb"), QStringLiteral("-- plain")};
        lines.apply({oldestFirst, 4, true});
        LogLineFilter filter;
        filter.setSourceModel(&lines);
        filter.setText(typed);
        QCOMPARE(filter.shownLines(), shown);
    }

    void directionPicksTheColour_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("direction");
        QTest::newRow("sent") << QStringLiteral("t >> {}") << int(LogLines::Direction::sent);
        QTest::newRow("received") << QStringLiteral("t << {}") << int(LogLines::Direction::received);
        QTest::newRow("both: sent wins") << QStringLiteral("t << a >> b") << int(LogLines::Direction::sent);
        QTest::newRow("event") << QStringLiteral("t -- up") << int(LogLines::Direction::other);
        QTest::newRow("marker needs blanks") << QStringLiteral("t a>>b") << int(LogLines::Direction::other);
    }

    void directionPicksTheColour()
    {
        QFETCH(QString, line);
        QFETCH(int, direction);
        QCOMPARE(int(LogLines::direction(line)), direction);
    }

    void copyJoinsShownLinesAndTurnsBack()
    {
        ScopedTimeScale fast(0.01);
        OwnLog own;
        own.log.sent(QStringLiteral("adb one"));
        own.log.received(QStringLiteral("other"));
        own.log.sent(QStringLiteral("ADB two"));
        LogsView page(own.log, [] { return true; });
        page.show();
        QTest::keyClicks(page.filterBar()->searchField(), QStringLiteral(" adb "));
        QCOMPARE(page.shownLines().size(), 2);
        page.copyAction()->trigger();
        const QString copied = QGuiApplication::clipboard()->text();
        QCOMPARE(copied.count(QLatin1Char('\n')), 1);
        QCOMPARE(lineText(copied.section(QLatin1Char('\n'), 0, 0)), QStringLiteral("ADB two"));
        QCOMPARE(lineText(copied.section(QLatin1Char('\n'), 1, 1)), QStringLiteral("adb one"));
        QCOMPARE(page.copyAction()->text(), QStringLiteral("Copied"));
        QTRY_COMPARE_WITH_TIMEOUT(page.copyAction()->text(), QStringLiteral("Copy"), 1000);
    }

    void emptyStatesAndButtons()
    {
        {
            OwnLog off(false);
            LogsView page(off.log, [] { return true; });
            page.show();
            QVERIFY(page.emptyState());
            QCOMPARE(page.emptyState()->titleLabel()->text(), QStringLiteral("The Diagnostic Log Is Off"));
            QVERIFY(qobject_cast<QAbstractButton *>(page.emptyState()->actions()));
            QVERIFY(!page.copyAction()->isEnabled());
            QVERIFY(!page.clearAction()->isEnabled());
        }
        OwnLog own;
        own.log.clear(); // on, with no lines and an empty file
        LogsView page(own.log, [] { return true; });
        page.show();
        QCOMPARE(page.emptyState()->titleLabel()->text(), QStringLiteral("Nothing Logged Yet"));
        QVERIFY(!page.clearAction()->isEnabled()); // an empty file and no lines

        own.log.sent(QStringLiteral("one"));
        page.watcher().poll();
        QVERIFY(!page.emptyState());
        // A filter that matches nothing: an empty list, not the empty state.
        QTest::keyClicks(page.filterBar()->searchField(), QStringLiteral("nothing like it"));
        QVERIFY(!page.emptyState());
        QVERIFY(!page.copyAction()->isEnabled());
        QVERIFY(page.clearAction()->isEnabled());

        // Clear asks first, then empties the list at once, without a poll.
        page.clearAction()->trigger();
        QMessageBox *question = page.clearQuestion();
        QVERIFY(question);
        QCOMPARE(question->text(), QStringLiteral("Clear the log?"));
        clickButton(question, QStringLiteral("Cancel"));
        QCOMPARE(page.watcher().lines().rowCount(), 1);
        page.clearAction()->trigger();
        question = page.clearQuestion();
        QVERIFY(question);
        clickButton(question, QStringLiteral("Clear"));
        QCOMPARE(page.watcher().lines().rowCount(), 0);
        QVERIFY(own.log.recent().isEmpty());
        QCOMPARE(page.emptyState()->titleLabel()->text(), QStringLiteral("Nothing Logged Yet"));
    }

    void screenshots()
    {
        OwnLog own;
        own.log.sent(QStringLiteral("{\"id\":7,\"act\":20}"));
        own.log.received(QStringLiteral("{\"id\":7,\"code\":200}"));
        own.log.http(QStringLiteral("GET /data/weather.json 200"));
        own.log.event(QStringLiteral("connected to bar"));
        for (const bool dark : {false, true}) {
            QApplication::setPalette(dark ? ViewTestLook::dark() : ViewTestLook::light());
            LogsView page(own.log, [] { return true; });
            page.resize(760, 420);
            page.show();
            QVERIFY(!Screenshot::save(&page, dark ? QStringLiteral("logs-dark") : QStringLiteral("logs-light")).isEmpty());
        }
        QApplication::setPalette(ViewTestLook::light());
    }
};

QUILLMOR_TEST(LogsPageTest)
#include "LogsPageTest.moc"
