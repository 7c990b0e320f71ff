#include "hub/BarPages.h"

#include "HubBench.h"
#include "feeds/claude/ClaudeReads.h"
#include "support/FakeMprisPlayer.h"
#include "support/IcsFixtures.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Claude reads from a table, counting the passes.
class TableClaudeReads : public ClaudeReads
{
public:
    QList<ClaudeUsage::Session> sessionList;
    QMap<QString, QString> statusMap;
    std::atomic<int> passes{0};

    QList<ClaudeUsage::Session> sessions(double) override { return sessionList; }
    QMap<QString, QString> claudeStatus(double) override { return statusMap; }
    ClaudeUsage::Snapshot snapshot(double) override
    {
        ++passes;
        return {2, 12'345, true, 0};
    }
};

ClaudeUsage::Session session(const QString &id, ClaudeUsage::Session::State state, int minutesAgo, const QString &cwd = {})
{
    ClaudeUsage::Session s;
    s.id = id;
    s.cwd = cwd.isEmpty() ? QStringLiteral("/work/") + id : cwd;
    s.project = id;
    s.title = QStringLiteral("title ") + id;
    s.state = state;
    s.lastAt = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC).addSecs(-60 * minutesAgo);
    s.lastText = QStringLiteral("last ") + id;
    return s;
}

QCoro::Task<AppleMusic::NowPlaying> playing(AppleMusic::NowPlaying now)
{
    co_return now;
}

QCoro::Task<OpenMeteo::Now> weatherOrFailure(bool failing, bool metric)
{
    if (failing)
        throw std::runtime_error("no weather");
    OpenMeteo::Now now;
    now.temperature = 11.5;
    now.unitSuffix = metric ? QStringLiteral("°C") : QStringLiteral("°F");
    co_return now;
}

// The player's artwork, noting the size it was decoded at.
QCoro::Task<std::optional<QImage>> artworkOf(QDBusConnection connection, QSize *decoded)
{
    auto reading = AppleMusic::currentArtwork(connection);
    std::optional<QImage> image = co_await std::move(reading);
    *decoded = image ? image->size() : QSize();
    co_return image;
}

CalEvent calEvent(const QString &title, const QDateTime &start, const QDateTime &end, bool allDay = false)
{
    return CalEvent{title, start, end, allDay, {1.0, 0.5, 0.999}};
}

} // namespace

class BarPagesLoopsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void claudeRhythm()
    {
        ScopedTimeScale fast(0.01); // 2 s → 20 ms, 30 s → 300 ms
        auto reads = std::make_shared<TableClaudeReads>();
        HubBench bench([&](BarPages::Neighbours &, HubFeedSeams &seams) {
            seams.claudeReads = reads;
        });
        bench.clock.useRealClock();
        QSignalSpy changes(bench.hub->feed(QStringLiteral("claude")), &Feed::changed);
        bench.hub->start();

        // Only home: a pass, then the next one 30 s on.
        bench.hub->recordHit(QStringLiteral("home"));
        QTRY_COMPARE(reads->passes.load(), 1);
        QTRY_COMPARE(changes.count(), 1); // every pass announces the page
        QTest::qWait(150);
        QCOMPARE(reads->passes.load(), 1);
        // A fetch of "claude" during that wait starts the next pass at once, then every 2 s.
        bench.hub->recordHit(QStringLiteral("claude"));
        QTRY_COMPARE_WITH_TIMEOUT(reads->passes.load() >= 2, true, 100);
        QTRY_COMPARE_WITH_TIMEOUT(reads->passes.load() >= 6, true, 900); // at 30 s a pass, five at most
        QVERIFY(FeedTestAccess::rebuilt(*bench.hub, QStringLiteral("claude")));
        QCOMPARE(bench.page(QStringLiteral("claude")).value(QStringLiteral("tokens")).toString(), QStringLiteral("12K"));
        QCOMPARE(bench.page(QStringLiteral("claude")).value(QStringLiteral("tokensRaw")).toInteger(), 12'345);
        QCOMPARE(bench.page(QStringLiteral("claude")).value(QStringLiteral("plan")).toString(), QStringLiteral("Max 5×"));
        QCOMPARE(bench.page(QStringLiteral("claude")).value(QStringLiteral("active")).toInteger(), 2);
    }

    void musicOnlySkipsClaude()
    {
        ScopedTimeScale fast(0.01);
        auto reads = std::make_shared<TableClaudeReads>();
        int asked = 0;
        HubBench bench([&](BarPages::Neighbours &, HubFeedSeams &seams) {
            seams.claudeReads = reads;
            seams.nowPlaying = [&asked] {
                ++asked;
                return playing({true, QStringLiteral("T"), QStringLiteral("A"), QStringLiteral("B"), true});
            };

        });
        bench.clock.useRealClock();
        QSignalSpy changes(bench.hub->feed(QStringLiteral("music")), &Feed::changed);
        bench.hub->start();
        bench.hub->recordHit(QStringLiteral("music"));
        QTRY_COMPARE_WITH_TIMEOUT(asked >= 4, true, 400);
        QVERIFY(changes.count() >= 3);
        QCOMPARE(reads->passes.load(), 0);
        QVERIFY(FeedTestAccess::rebuilt(*bench.hub, QStringLiteral("claude")));
        QCOMPARE(bench.page(QStringLiteral("music")).value(QStringLiteral("title")).toString(), QStringLiteral("T"));
        QCOMPARE(bench.page(QStringLiteral("music")).value(QStringLiteral("artKey")).toInteger(), qint64(MusicFeed::artKeyHash(QStringLiteral("T|A|B"))));
        // No artwork: empty bytes under the track's key, asked once.
        QCOMPARE(FeedTestAccess::art(*bench.hub), std::optional<MusicFeed::Art>(MusicFeed::Art{QStringLiteral("T|A|B"), QByteArray()}));
    }

    void artKeyHashIsFnv1a_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<quint32>("hash");
        QTest::newRow("empty") << QString() << 2166136261u;
        QTest::newRow("a") << QStringLiteral("a") << 0xe40c292cu;
        QTest::newRow("foobar") << QStringLiteral("foobar") << 0xbf9cf968u;
        QTest::newRow("separators") << QStringLiteral("||") << 0x5558edc5u;
    }
    void artKeyHashIsFnv1a()
    {
        QFETCH(QString, key);
        QFETCH(quint32, hash);
        QCOMPARE(MusicFeed::artKeyHash(key), hash);
        // Exact in JSON: a double holds every 32-bit value.
        QCOMPARE(QJsonValue(qint64(hash)).toInteger(), qint64(hash));
    }

    void sessionWords_data()
    {
        using State = ClaudeUsage::Session::State;
        QTest::addColumn<int>("state");
        QTest::addColumn<std::optional<QString>>("reported");
        QTest::addColumn<QString>("word");
        const std::optional<QString> none;
        QTest::newRow("question beats the terminal") << int(State::question) << std::optional<QString>(QStringLiteral("running")) << "question";
        QTest::newRow("terminal waiting, session waiting") << int(State::waiting) << std::optional<QString>(QStringLiteral("waiting")) << "done";
        QTest::newRow("terminal waiting, session working") << int(State::working) << std::optional<QString>(QStringLiteral("waiting")) << "waiting";
        QTest::newRow("terminal's own word") << int(State::working) << std::optional<QString>(QStringLiteral("idle")) << "idle";
        QTest::newRow("working alone") << int(State::working) << none << "running";
        QTest::newRow("waiting alone") << int(State::waiting) << none << "done";
    }
    void sessionWords()
    {
        QFETCH(int, state);
        QFETCH(std::optional<QString>, reported);
        QFETCH(QString, word);
        ClaudeUsage::Session s = session(QStringLiteral("s"), ClaudeUsage::Session::State(state), 1);
        QCOMPARE(ClaudeFeed::sessionWord(s, reported), word);
    }

    void claudeSessionsThroughTheReads()
    {
        using State = ClaudeUsage::Session::State;
        ScopedTimeScale fast(0.01);
        auto reads = std::make_shared<TableClaudeReads>();
        for (int i = 0; i < 15; ++i)
            reads->sessionList.append(session(QStringLiteral("w%1").arg(i), State::waiting, i));
        reads->sessionList.append(session(QStringLiteral("q"), State::question, 90, QStringLiteral("/work/q")));
        reads->sessionList.append(session(QStringLiteral("r"), State::working, 80));
        reads->statusMap.insert(QStringLiteral("/work/q"), QStringLiteral("running"));
        reads->statusMap.insert(QStringLiteral("/work/w3"), QStringLiteral("waiting"));
        reads->statusMap.insert(QStringLiteral("/work/r"), QStringLiteral("waiting"));
        HubBench bench([&](BarPages::Neighbours &, HubFeedSeams &seams) {
            seams.claudeReads = reads;
        });
        bench.clock.useRealClock();
        Timing::setWallClock([] { return QDateTime(QDate(2026, 3, 14), QTime(12, 0, 30), Qt::UTC); });
        bench.hub->start();
        bench.hub->recordHit(QStringLiteral("claude"));
        QTRY_VERIFY(reads->passes.load() >= 1);
        Timing::setWallClock({});
        const QJsonArray list = bench.page(QStringLiteral("claude")).value(QStringLiteral("sessions")).toArray();
        QCOMPARE(list.size(), 12);
        // 15 waiting and one question among all read; the working one the terminal calls waiting.
        QCOMPARE(bench.page(QStringLiteral("claude")).value(QStringLiteral("waiting")).toInteger(), 16);
        QCOMPARE(list[0].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("waiting")); // r, newer
        QCOMPARE(list[0].toObject().value(QStringLiteral("project")).toString(), QStringLiteral("r"));
        QCOMPARE(list[1].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("question"));
        QCOMPARE(list[2].toObject().value(QStringLiteral("state")).toString(), QStringLiteral("done"));
        QCOMPARE(list[2].toObject().value(QStringLiteral("project")).toString(), QStringLiteral("w0"));
        QCOMPARE(list[2].toObject().value(QStringLiteral("ago")).toInteger(), 30);
    }

    void musicArtFromThePlayer()
    {
        PrivateBus bus;
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        QTemporaryDir folder;
        // A large cover: decoded to fit 1024 pixels, its shape kept, then made 240 square.
        QImage picture(2400, 1200, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        const QString artPath = folder.filePath(QStringLiteral("art.jpg"));
        QVERIFY(picture.save(artPath, "JPEG"));
        FakeMprisPlayer player(bus, QStringLiteral("hubtest"), QStringLiteral("Playing"),
                               FakeMprisPlayer::track(QStringLiteral("One"), QStringLiteral("Band"), QStringLiteral("LP"),
                                                      QUrl::fromLocalFile(artPath).toString()));
        QVERIFY(player.isRegistered());
        const QDBusConnection connection = bus.connect(QStringLiteral("hub-reader"));
        int artworks = 0;
        QSize decoded;
        ScopedTimeScale fast(0.2); // the player's 500-ms answer time stays ample
        HubBench bench([&](BarPages::Neighbours &, HubFeedSeams &seams) {
            seams.nowPlaying = [connection] { return AppleMusic::nowPlaying(connection); };
            seams.currentArtwork = [connection, &artworks, &decoded]() -> QCoro::Task<std::optional<QImage>> {
                ++artworks;
                return artworkOf(connection, &decoded);
            };
        });
        bench.clock.useRealClock();
        bench.hub->start();
        bench.hub->recordHit(QStringLiteral("music"));
        QTRY_VERIFY(FeedTestAccess::art(*bench.hub).has_value());
        const QByteArray first = FeedTestAccess::art(*bench.hub)->jpeg;
        QCOMPARE(QImage::fromData(first, "JPEG").size(), QSize(240, 240));
        QCOMPARE(decoded, QSize(1024, 512));
        QTest::qWait(1200); // several passes of the same track
        QCOMPARE(artworks, 1);

        // A new track without art: empty bytes under its key.
        player.setMetadata(FakeMprisPlayer::track(QStringLiteral("Two"), QStringLiteral("Band"), QStringLiteral("LP")));
        QTRY_COMPARE(FeedTestAccess::art(*bench.hub)->key, QStringLiteral("Two|Band|LP"));
        QVERIFY(FeedTestAccess::art(*bench.hub)->jpeg.isEmpty());
        QCOMPARE(artworks, 2);
    }

    void jpegSquares()
    {
        QImage wide(900, 300, QImage::Format_ARGB32);
        wide.fill(Qt::red);
        const std::optional<QByteArray> bytes = MusicFeed::jpeg(wide, 240);
        QVERIFY(bytes && bytes->startsWith("\xff\xd8"));
        QCOMPARE(QImage::fromData(*bytes, "JPEG").size(), QSize(240, 240));
        QVERIFY(!MusicFeed::jpeg(QImage(), 240));
        QVERIFY(!MusicFeed::jpeg(wide, 0));
    }

    void weatherAtMostEveryTenMinutes()
    {
        ScopedTimeScale fast(0.001);
        int fetches = 0;
        bool fail = false;
        HubBench bench([&](BarPages::Neighbours &neighbours, HubFeedSeams &) {
            neighbours.currentWeather = [&](AppSettings *, bool metric) {
                ++fetches;
                return weatherOrFailure(fail, metric);
            };
        });
        bench.clock.useRealClock();
        FakeClock clock;
        QSignalSpy changes(bench.hub->feed(QStringLiteral("weather")), &Feed::changed);
        bench.hub->start();
        bench.hub->recordHit(QStringLiteral("home"));
        QTRY_COMPARE(fetches, 1);
        QTRY_COMPARE(changes.count(), 1);
        QCOMPARE(bench.hub->feed(QStringLiteral("weather"))->homeLine()->more.value(QStringLiteral("temp")).toString(), QStringLiteral("12°"));
        QCOMPARE(FeedTestAccess::homeWeather(*bench.hub)->temperature, 11.5);
        for (int i = 0; i < 5; ++i)
            bench.hub->recordHit(QStringLiteral("home"));
        QTest::qWait(50);
        QCOMPARE(fetches, 1);
        // Ten minutes on a poke fetches again; a failure keeps the last weather.
        fail = true;
        clock.advance(601);
        bench.hub->recordHit(QStringLiteral("home"));
        QTRY_COMPARE(fetches, 2);
        QCOMPARE(FeedTestAccess::homeWeather(*bench.hub)->temperature, 11.5);
        QCOMPARE(changes.count(), 1); // a failure changes nothing
    }

    void calendarDays_data()
    {
        QTest::addColumn<bool>("clock24h");
        QTest::newRow("24 h") << true;
        QTest::newRow("12 h") << false;
    }
    void calendarDays()
    {
        QFETCH(bool, clock24h);
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        const QDateTime now(QDate(2026, 3, 14), QTime(12, 0)); // a Saturday, local time (UTC here)
        const QDate today = now.date();
        const QList<CalEvent> events{
            calEvent(QStringLiteral("Late"), QDateTime(today, QTime(23, 0)), QDateTime(today.addDays(1), QTime(1, 0))),
            calEvent(QStringLiteral("Holiday"), today.startOfDay(), today.addDays(1).startOfDay(), true),
            calEvent(QStringLiteral("Coffee"), QDateTime(today, QTime(8, 0)), QDateTime(today, QTime(8, 30))),
            calEvent(QStringLiteral("Coffee"), QDateTime(today, QTime(8, 0)), QDateTime(today, QTime(8, 30))),
            calEvent(QStringLiteral("Far"), QDateTime(today.addDays(5), QTime(9, 0)), QDateTime(today.addDays(5), QTime(10, 0))),
        };
        const QJsonArray days = CalendarFeed::calendarDays(events, now, clock24h);
        QLocale::setDefault(previous);
        QCOMPARE(days.size(), 3);
        const auto day = [&](int i) { return days[i].toObject(); };
        QCOMPARE(day(0).value(QStringLiteral("name")).toString(), QStringLiteral("Today"));
        QCOMPARE(day(1).value(QStringLiteral("name")).toString(), QStringLiteral("Tomorrow"));
        QCOMPARE(day(2).value(QStringLiteral("name")).toString(), QStringLiteral("Monday"));
        QCOMPARE(day(0).value(QStringLiteral("date")).toString(), QStringLiteral("14 Mar"));

        const QJsonArray first = day(0).value(QStringLiteral("events")).toArray();
        QCOMPARE(first.size(), 3); // the duplicate coffee once
        const QJsonObject late = first[0].toObject();
        QCOMPARE(late.value(QStringLiteral("time")).toString(),
                 clock24h ? QStringLiteral("23:00–01:00") : QStringLiteral("11:00 pm–1:00 am"));
        QCOMPARE(late.value(QStringLiteral("color")).toString(), QStringLiteral("#ff7ffe"));
        const QJsonObject holiday = first[1].toObject();
        QCOMPARE(holiday.value(QStringLiteral("time")).toString(), QStringLiteral("all day"));
        QVERIFY(holiday.value(QStringLiteral("allDay")).toBool());
        QVERIFY(first[2].toObject().value(QStringLiteral("past")).toBool());
        QVERIFY(!late.value(QStringLiteral("past")).toBool());

        const QJsonArray second = day(1).value(QStringLiteral("events")).toArray();
        QCOMPARE(second.size(), 1);
        QCOMPARE(second[0].toObject().value(QStringLiteral("title")).toString(), QStringLiteral("Late"));
        QVERIFY(day(2).value(QStringLiteral("events")).toArray().isEmpty());
    }

    // The calendar loop on .ics files through the calendar source, at a fixed time, zone
    // (UTC, as every test runs) and locale. (The source gives only what has not ended.)
    void calendarFromIcsFiles()
    {
        QTemporaryDir folder;
        const QString path = Fixture::write(
            folder.path(), QStringLiteral("home.ics"),
            IcsFixtures::calendar(
                IcsFixtures::event(QStringLiteral("late"), QStringLiteral("Late"), QStringLiteral(":20260314T230000Z"),
                                   QStringLiteral(":20260315T010000Z"))
                + IcsFixtures::event(QStringLiteral("day"), QStringLiteral("Holiday"), QStringLiteral(";VALUE=DATE:20260314"),
                                     QStringLiteral(";VALUE=DATE:20260315"))
                + IcsFixtures::event(QStringLiteral("c1"), QStringLiteral("Coffee"), QStringLiteral(":20260314T113000Z"),
                                     QStringLiteral(":20260314T123000Z"))
                + IcsFixtures::event(QStringLiteral("c2"), QStringLiteral("Coffee"), QStringLiteral(":20260314T113000Z"),
                                     QStringLiteral(":20260314T123000Z"))
                + IcsFixtures::event(QStringLiteral("mon"), QStringLiteral("Standup"), QStringLiteral(":20260316T090000Z"),
                                     QStringLiteral(":20260316T091500Z"))));
        QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac")).setValue(CalendarSource::locationsKey, QStringList{path});
        const QLocale previous;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        ScopedTimeScale fast(0.01);
        HubBench bench([](BarPages::Neighbours &, HubFeedSeams &seams) {
            seams.upcoming = &CalendarSource::upcoming;
            seams.calendarAuthorization = &CalendarSource::authorization;
        });
        bench.clock.useRealClock();
        FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC));
        QSignalSpy changes(bench.hub->feed(QStringLiteral("calendar")), &Feed::changed);
        bench.hub->start();
        bench.hub->recordHit(QStringLiteral("home"));
        QTRY_VERIFY(FeedTestAccess::rebuilt(*bench.hub, QStringLiteral("calendar")));
        QCOMPARE(changes.count(), 1);
        QLocale::setDefault(previous);
        QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac")).remove(CalendarSource::locationsKey);

        const QJsonObject page = bench.page(QStringLiteral("calendar"));
        QVERIFY(page.value(QStringLiteral("authorized")).toBool());
        const QJsonArray days = page.value(QStringLiteral("days")).toArray();
        QCOMPARE(days.size(), 3);
        const auto titles = [&](int i) {
            QStringList list;
            for (const QJsonValue &event : days[i].toObject().value(QStringLiteral("events")).toArray())
                list << event.toObject().value(QStringLiteral("title")).toString();
            list.sort();
            return list;
        };
        QCOMPARE(titles(0), (QStringList{QStringLiteral("Coffee"), QStringLiteral("Holiday"), QStringLiteral("Late")}));
        QCOMPARE(titles(1), QStringList{QStringLiteral("Late")});
        QCOMPARE(titles(2), QStringList{QStringLiteral("Standup")});
        QCOMPARE(days[2].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("Monday"));
        QCOMPARE(days[1].toObject().value(QStringLiteral("date")).toString(), QStringLiteral("15 Mar"));
    }

    void linearWithoutAClient()
    {
        ScopedTimeScale fast(0.01);
        HubBench bench;
        bench.clock.useRealClock();
        bench.hub->setSecret(QStringLiteral("linear"), QStringLiteral("  lin_api_key \n"));
        auto *tasks = qobject_cast<TasksFeed *>(bench.hub->feed(QStringLiteral("tasks")));
        QVERIFY(tasks);
        tasks->setError(QStringLiteral("old failure"));
        QCOMPARE(tasks->lastError(), OptionalText(QStringLiteral("old failure")));
        QSignalSpy changes(tasks, &Feed::changed);
        int errorChanges = 0;
        connect(tasks, &Feed::changed, tasks, [tasks, &errorChanges, last = tasks->lastError()]() mutable {
            if (tasks->lastError() != last) {
                last = tasks->lastError();
                ++errorChanges;
            }
        });
        bench.hub->start();
        QTRY_VERIFY(!tasks->lastError());
        QVERIFY(changes.count() >= 2); // the page and the error
        QCOMPARE(errorChanges, 1);
        QCOMPARE(bench.page(QStringLiteral("tasks")), (QJsonObject{{QStringLiteral("issues"), QJsonArray()}, {QStringLiteral("hasKey"), false}}));
    }

    void linearDictionary()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC));
        LinearTasks::Issue issue{QStringLiteral("uuid-1"), QStringLiteral("ENG-1"), QStringLiteral("Fix"), 1,
                                 QStringLiteral("Urgent"), std::nullopt, QStringLiteral("Todo"), QStringLiteral("unstarted"),
                                 QStringLiteral("#aaa"), QStringLiteral("Core"), QStringLiteral("ENG"), QStringLiteral("https://linear.invalid/ENG-1")};
        const QJsonObject page = TasksFeed::linearDict({QStringLiteral("Ada"), {issue}});
        QCOMPARE(page.value(QStringLiteral("hasKey")).toBool(), true);
        QCOMPARE(page.value(QStringLiteral("at")).toInteger(), clock.now().toSecsSinceEpoch());
        const QJsonObject entry = page.value(QStringLiteral("issues")).toArray().first().toObject();
        QCOMPARE(entry.size(), 11);
        QVERIFY(entry.value(QStringLiteral("due")).isNull());
        QCOMPARE(entry.value(QStringLiteral("uid")).toString(), QStringLiteral("uuid-1"));
        QCOMPARE(entry.value(QStringLiteral("id")).toString(), QStringLiteral("ENG-1"));
    }
};

QUILLMOR_TEST(BarPagesLoopsTest)
#include "BarPagesLoopsTest.moc"
