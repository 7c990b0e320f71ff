#include "ClaudeLogFixture.h"

#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

const QDateTime kMidnight(QDate(2026, 3, 14), QTime(0, 0), Qt::UTC);
const QString kToday = QStringLiteral("2026-03-14T08:00:00.123Z");

QByteArray padded(const QByteArray &line, int width)
{
    // The same entry, made longer than a 64-byte chunk by a field nobody reads.
    QJsonObject entry = QJsonDocument::fromJson(line).object();
    entry.insert(QStringLiteral("pad"), QString(width, QLatin1Char('p')));
    return ClaudeLogs::line(entry);
}

} // namespace

// Today's tokens, counted from where the last pass stopped, and the waiting test on a log's end.
class ClaudeTallyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tally_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<qint64>("consumed"); // -1: the whole log
        QTest::addColumn<qint64>("tokens");
        const QByteArray a = padded(ClaudeLogs::usage(10, 20, 30, kToday), 90);
        const QByteArray b = ClaudeLogs::usage(1, 2, 4, kToday, false);
        const QByteArray untimed = ClaudeLogs::usage(100, 0, 0, std::nullopt);
        const QByteArray yesterday = ClaudeLogs::usage(1000, 0, 0, QStringLiteral("2026-03-13T23:59:59Z"));
        const QByteArray unparsable = ClaudeLogs::usage(10000, 0, 0, QStringLiteral("14 March"));
        QTest::newRow("lines across chunks") << a + a + b << qint64(0) << qint64(-1) << qint64(127);
        QTest::newRow("unterminated last line waits") << a + b + a.chopped(1) << qint64(0) << qint64(a.size() + b.size()) << qint64(67);
        QTest::newRow("from an offset") << a + b << qint64(a.size()) << qint64(b.size()) << qint64(7);
        QTest::newRow("untimed counts, before midnight not") << untimed + yesterday + unparsable << qint64(0) << qint64(-1) << qint64(10100);
        QTest::newRow("marker without a usage object")
            << QByteArray(R"({"type":"x","usage":"none"})" "\n" R"(not json "usage" at all)" "\n" R"({"message":{"usage":[1]}})" "\n")
            << qint64(0) << qint64(-1) << qint64(0);
        QTest::newRow("counts that are no integers")
            << QByteArray(R"({"usage":{"input_tokens":1.5,"output_tokens":"7","cache_creation_input_tokens":3}})" "\n") << qint64(0)
            << qint64(-1) << qint64(3);
        QTest::newRow("offset past the end") << a << qint64(a.size() + 10) << qint64(0) << qint64(0);
    }
    void tally()
    {
        QFETCH(QByteArray, log);
        QFETCH(qint64, offset);
        QFETCH(qint64, consumed);
        QFETCH(qint64, tokens);
        ClaudeLogs logs;
        const QString path = logs.write(QStringLiteral("-p/t.jsonl"), log);
        const ClaudeUsage::Counted expected{consumed < 0 ? log.size() - offset : consumed, tokens};
        QCOMPARE(ClaudeUsage::tallyTokens(path, quint64(offset), kMidnight, 64), expected);
        QCOMPARE(ClaudeUsage::tallyTokens(path, quint64(offset), kMidnight), expected);
    }

    void passesReadOnlyWhatIsNew()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC));
        ClaudeLogs logs;
        logs.logs.zone = QTimeZone::utc();
        logs.logs.chunkBytes = 64;
        ClaudeUsage::TallyBox box;
        const QDateTime earlier = clock.now().addSecs(-3600);
        const QByteArray line = padded(ClaudeLogs::usage(10, 20, 30, kToday), 70);
        const QString main = logs.write(QStringLiteral("-p/main.jsonl"), line + line);
        const QString sub = logs.write(QStringLiteral("-p/main/subagents/agent.jsonl"), ClaudeLogs::usage(1, 1, 1, kToday));
        const QString old = logs.write(QStringLiteral("-p/old.jsonl"), ClaudeLogs::usage(500, 0, 0, std::nullopt));
        const auto touchAll = [&] {
            ClaudeLogs::touch(main, earlier);
            ClaudeLogs::touch(sub, earlier);
            ClaudeLogs::touch(old, clock.now().addDays(-1));
        };
        touchAll();
        const auto pass = [&] { return ClaudeUsage::snapshotPass(300, logs.logs, box); };

        ClaudeUsage::Pass first = pass();
        QCOMPARE(first.snapshot.todayTokens, 123);
        QCOMPARE(first.consumed, 2 * line.size() + QFileInfo(sub).size());
        QVERIFY(first.snapshot.hasData);
        QCOMPARE(first.snapshot.activeSessions, 0);
        QCOMPARE(pass().consumed, 0); // nothing changed: nothing read
        QCOMPARE(pass().snapshot.todayTokens, 123);

        // An append: exactly its bytes are read; an unterminated line waits for its end.
        const QByteArray more = ClaudeLogs::usage(1, 0, 0, std::nullopt);
        logs.write(QStringLiteral("-p/main.jsonl"), more + more.chopped(1), true);
        touchAll();
        ClaudeUsage::Pass appended = pass();
        QCOMPARE(appended.consumed, more.size());
        QCOMPARE(appended.snapshot.todayTokens, 124);
        logs.write(QStringLiteral("-p/main.jsonl"), "\n", true);
        touchAll();
        appended = pass();
        QCOMPARE(appended.consumed, more.size());
        QCOMPARE(appended.snapshot.todayTokens, 125);

        // A log cut shorter is counted again from its start.
        logs.write(QStringLiteral("-p/main.jsonl"), more);
        touchAll();
        const ClaudeUsage::Pass shrunk = pass();
        QCOMPARE(shrunk.consumed, more.size());
        QCOMPARE(shrunk.snapshot.todayTokens, 4);

        // Subagent logs count tokens but are no sessions; they alone give data.
        QFile::remove(main);
        QFile::remove(old);
        ClaudeLogs::touch(sub, clock.now());
        const ClaudeUsage::Snapshot alone = pass().snapshot;
        QCOMPARE(alone, (ClaudeUsage::Snapshot{0, 3, true, 0}));
    }

    void activeAndWaitingCounts()
    {
        FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC));
        ClaudeLogs logs;
        ClaudeUsage::TallyBox box;
        const QString a = logs.write(QStringLiteral("-p/a.jsonl"), ClaudeLogs::user("q") + ClaudeLogs::answer("done"));
        const QString b = logs.write(QStringLiteral("-p/b.jsonl"), ClaudeLogs::answer("asks", kToday, {"AskUserQuestion"}));
        const QString c = logs.write(QStringLiteral("-p/c.jsonl"), ClaudeLogs::answer("done"));
        ClaudeLogs::touch(a, clock.now().addSecs(-10));
        ClaudeLogs::touch(b, clock.now().addSecs(-20));
        ClaudeLogs::touch(c, clock.now().addSecs(-901)); // waits, but too long ago to count
        const ClaudeUsage::Snapshot snapshot = ClaudeUsage::snapshotPass(300, logs.logs, box).snapshot;
        QCOMPARE(snapshot.activeSessions, 2);
        QCOMPARE(snapshot.waitingForInput, 1);
    }

    void firstPassAfterMidnightOnADstDay()
    {
        const QTimeZone amsterdam("Europe/Amsterdam");
        if (!amsterdam.isValid())
            QSKIP("no time zone data for Europe/Amsterdam");
        // 23:30 on Saturday 28 March 2026; the clocks go forward at 02:00 on Sunday.
        FakeClock clock(QDateTime(QDate(2026, 3, 28), QTime(22, 30), Qt::UTC));
        ClaudeLogs logs;
        logs.logs.zone = amsterdam;
        ClaudeUsage::TallyBox box;
        const QString path = logs.write(QStringLiteral("-p/dst.jsonl"), ClaudeLogs::usage(5, 0, 0, QStringLiteral("2026-03-28T22:00:00Z")));
        ClaudeLogs::touch(path, clock.now());
        QCOMPARE(ClaudeUsage::snapshotPass(300, logs.logs, box).snapshot.todayTokens, 5);

        // 00:30 on Sunday: a new day; the entry of 23:00 is yesterday's, the one of 00:20 today's.
        clock.set(QDateTime(QDate(2026, 3, 28), QTime(23, 30), Qt::UTC));
        logs.write(QStringLiteral("-p/dst.jsonl"), ClaudeLogs::usage(7, 0, 0, QStringLiteral("2026-03-28T23:20:00Z")), true);
        ClaudeLogs::touch(path, clock.now());
        const ClaudeUsage::Pass afterMidnight = ClaudeUsage::snapshotPass(300, logs.logs, box);
        QCOMPARE(afterMidnight.snapshot.todayTokens, 7);
        QCOMPARE(afterMidnight.consumed, QFileInfo(path).size());
        QCOMPARE(box.day, std::optional(QDateTime(QDate(2026, 3, 29), QTime(0, 0), amsterdam)));

        // 03:30 summer time, the same day: nothing starts over.
        clock.set(QDateTime(QDate(2026, 3, 29), QTime(1, 30), Qt::UTC));
        ClaudeLogs::touch(path, clock.now());
        const ClaudeUsage::Pass later = ClaudeUsage::snapshotPass(300, logs.logs, box);
        QCOMPARE(later.consumed, 0);
        QCOMPARE(later.snapshot.todayTokens, 7);
    }

    void waitingWithATailCutInsideACharacter()
    {
        ClaudeLogs logs;
        const QByteArray last = ClaudeLogs::answer("Your turn.");
        // A long line of "é" whose 64,000-byte tail starts on the second byte of one.
        QByteArray log;
        for (int shift = 0; shift < 2; ++shift) {
            log = ClaudeLogs::user(QString(40000, QChar(0xE9)) + QString(shift, QLatin1Char('x'))) + last;
            if (quint8(log.at(log.size() - ClaudeUsage::tailBytes)) == 0xA9)
                break;
        }
        QCOMPARE(quint8(log.at(log.size() - ClaudeUsage::tailBytes)), quint8(0xA9));
        QVERIFY(ClaudeUsage::isWaiting(logs.write(QStringLiteral("-p/cut.jsonl"), log)));
        // Invalid UTF-8 in the part read still means "not waiting".
        QVERIFY(!ClaudeUsage::isWaiting(logs.write(QStringLiteral("-p/bad.jsonl"), ClaudeLogs::user("x") + "\xff\xfe\n" + last)));
        QVERIFY(!ClaudeUsage::isWaiting(logs.logs.root + QStringLiteral("/-p/none.jsonl")));
    }

    void seededRandomLogs()
    {
        // Random bytes, random cuts and random lines of the right shape: the readers never
        // fail, and a tally always stops right after a line feed.
        QRandomGenerator random(4107);
        ClaudeLogs logs;
        const QList<QByteArray> pieces{ClaudeLogs::user("é prompt"), ClaudeLogs::answer("answer ✓"), ClaudeLogs::usage(3, 4, 5, kToday),
                                       ClaudeLogs::line({{"type", "custom-title"}, {"customTitle", "t"}}), QByteArray("\xc3"), QByteArray("{\"usage\":"),
                                       QByteArray("\n")};
        for (int round = 0; round < 200; ++round) {
            QByteArray log;
            const int parts = random.bounded(1, 40);
            for (int i = 0; i < parts; ++i) {
                if (random.bounded(3) == 0) {
                    QByteArray noise(random.bounded(1, 80), Qt::Uninitialized);
                    for (char &byte : noise)
                        byte = char(random.bounded(256));
                    log += noise;
                } else {
                    log += pieces.at(random.bounded(pieces.size()));
                }
            }
            const QString path = logs.write(QStringLiteral("-f/r%1.jsonl").arg(round), log);
            const quint64 offset = random.bounded(log.size() + 1);
            const ClaudeUsage::Counted counted = ClaudeUsage::tallyTokens(path, offset, kMidnight, random.bounded(1, 200));
            const qsizetype lastFeed = log.lastIndexOf('\n');
            const qint64 expected = lastFeed >= qsizetype(offset) ? lastFeed + 1 - qint64(offset) : 0;
            QCOMPARE(counted.consumed, expected);
            QVERIFY(counted.tokens >= 0);
            QVERIFY(ClaudeUsage::readSession(path, QDateTime::currentDateTimeUtc(), logs.logs));
            ClaudeUsage::isWaiting(path);
            QCOMPARE(ClaudeUsage::scanTitles(path, random.bounded(8, 100)), ClaudeUsage::scanTitles(path));
        }
    }

    void writerAppendingAndTruncating()
    {
        // Claude Code writes while we read: appends and truncations from another thread
        // during 200 passes: every pass ends, and the counts stay sane.
        ClaudeLogs logs;
        logs.logs.chunkBytes = 64;
        ClaudeUsage::TallyBox box;
        const QString path = logs.write(QStringLiteral("-w/live.jsonl"), ClaudeLogs::usage(1, 1, 1, std::nullopt));
        std::atomic<bool> done{false};
        std::thread writer([&] {
            QRandomGenerator random(7);
            while (!done) {
                QFile file(path);
                if (random.bounded(10) == 0) {
                    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
                } else {
                    file.open(QIODevice::Append);
                    file.write(ClaudeLogs::usage(1, 1, 1, std::nullopt) + ClaudeLogs::answer("a").left(random.bounded(1, 30)));
                    file.write("\n");
                }
            }
        });
        for (int pass = 0; pass < 200; ++pass) {
            const ClaudeUsage::Pass result = ClaudeUsage::snapshotPass(300, logs.logs, box);
            QVERIFY(result.snapshot.todayTokens >= 0);
            ClaudeUsage::isWaiting(path);
            ClaudeUsage::readSession(path, QDateTime::currentDateTimeUtc(), logs.logs);
        }
        done = true;
        writer.join();
    }
};

QUILLMOR_TEST(ClaudeTallyTest)
#include "ClaudeTallyTest.moc"
