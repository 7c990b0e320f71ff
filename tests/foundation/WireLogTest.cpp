#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "foundation/WireLog.h"

#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A log of its own in a temporary folder with its own defaults file.
struct LogFixture {
    QTemporaryDir dir;
    QSettings defaults{dir.path() + QStringLiteral("/defaults.ini"), QSettings::IniFormat};
    std::unique_ptr<WireLog> log;

    LogFixture() { reopen(); }
    void reopen()
    {
        log.reset();
        log = std::make_unique<WireLog>(dir.path() + QStringLiteral("/app"), &defaults);
    }
    QString file() const { return log->filePath(); }
    QByteArray contents() const
    {
        log->flush();
        return Fixture::read(file());
    }
};

QByteArray datedLines(const QString &day, int count, int width)
{
    QByteArray out;
    const QByteArray prefix = (day + QStringLiteral(" 12:00:00.000 -- ")).toUtf8();
    for (int i = 0; i < count; ++i)
        out += prefix + QByteArray(width - prefix.size() - 1, 'x') + '\n';
    return out;
}
} // namespace

class WireLogTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void offRecordsNothing()
    {
        LogFixture f;
        f.log->event(QStringLiteral("hello"));
        QVERIFY(f.log->recent().isEmpty());
        QVERIFY(!QFile::exists(f.file()));
        QCOMPARE(f.log->enabledSince(), std::nullopt);
    }

    void switchingWritesMarkersAndKeepsFileWhenOff()
    {
        FakeClock clock;
        LogFixture f;
        f.log->setEnabled(true);
        QCOMPARE(f.log->recent().size(), 1);
        QVERIFY(f.log->recent().first().endsWith(QStringLiteral("-- \u2500\u2500 diagnostic log turned on 2026-03-14 09:26:53.589 \u2500\u2500")));
        QCOMPARE(f.log->enabledSince(), std::optional<QDateTime>(clock.now()));
        QCOMPARE(Fixture::mode(f.file()), 0600);

        f.log->setEnabled(true); // same value: no second marker
        QCOMPARE(f.log->recent().size(), 1);

        f.log->received(QStringLiteral("{\"act\":20}"));
        f.log->flush();
        const qint64 size = f.log->fileSize();
        f.log->setEnabled(false);
        QVERIFY(f.log->recent().isEmpty());
        QCOMPARE(f.log->fileSize(), size);
        QVERIFY(!f.defaults.contains(QLatin1String(WireLog::enabledSinceKey)));

        f.log->setEnabled(true);
        f.reopen(); // a restart with the switch on writes the session marker
        QVERIFY(f.log->recent().constLast().contains(QStringLiteral("\u2500\u2500 session started ")));
        const QByteArray text = f.contents();
        QCOMPARE(text.count("diagnostic log turned on"), 2);
        QVERIFY(text.contains("2026-03-14 09:26:53.589 << {\"act\":20}\n"));
    }

    void ringKeepsNewestThousand()
    {
        LogFixture f;
        f.log->setEnabled(true);
        for (int i = 0; i < 1001; ++i)
            f.log->sent(QStringLiteral("line %1").arg(i));
        const QStringList ring = f.log->recent();
        QCOMPARE(ring.size(), 1000);
        QVERIFY(ring.first().endsWith(QStringLiteral(">> line 1")));
        QVERIFY(ring.last().endsWith(QStringLiteral(">> line 1000")));
    }

    // A reader that keeps its count gets only what came after it, or the whole ring flagged
    // when lines it never saw are gone (off the front, cleared, the log turned off).
    void recentSinceGivesLaterLinesOrTheWholeRing()
    {
        LogFixture f;
        f.log->setEnabled(true); // the "turned on" line is the first
        const qint64 start = f.log->lineCount();
        QCOMPARE(f.log->recentSince(start).lines, QStringList());
        QVERIFY(!f.log->recentSince(start).whole);

        f.log->sent(QStringLiteral("a"));
        f.log->sent(QStringLiteral("b"));
        WireLog::RecentLines later = f.log->recentSince(start);
        QVERIFY(!later.whole);
        QCOMPARE(later.lines.size(), 2);
        QVERIFY(later.lines.last().endsWith(QStringLiteral(">> b")));
        QCOMPARE(later.count, start + 2);
        QCOMPARE(f.log->lineCount(), later.count);

        // The same line again at a full ring still moves the count on.
        for (int i = 0; i < WireLog::ringCap; ++i)
            f.log->sent(QStringLiteral("same"));
        const qint64 full = f.log->lineCount();
        f.log->sent(QStringLiteral("same"));
        later = f.log->recentSince(full);
        QCOMPARE(later.lines.size(), 1);
        QVERIFY(!later.whole);

        // The reader from the start missed lines that fell off the front.
        later = f.log->recentSince(start);
        QVERIFY(later.whole);
        QCOMPARE(later.lines.size(), WireLog::ringCap);

        // A clear is seen although no line came after it; a count from elsewhere reads whole.
        const qint64 beforeClear = f.log->lineCount();
        f.log->clear();
        later = f.log->recentSince(beforeClear);
        QVERIFY(later.whole);
        QVERIFY(later.lines.isEmpty());
        QVERIFY(!f.log->recentSince(later.count).whole);
        QVERIFY(f.log->recentSince(later.count + 5).whole);

        const qint64 beforeOff = f.log->lineCount();
        f.log->setEnabled(false);
        QVERIFY(f.log->recentSince(beforeOff).whole);
    }

    void volumeLinesAreSummarisedOncePerMinute()
    {
        FakeClock clock;
        LogFixture f;
        f.log->setEnabled(true);
        const int before = f.log->recent().size();
        f.log->received(QStringLiteral("{\"type\":\"GET_VOLUME\"}"));
        f.log->sent(QStringLiteral("{\"type\":\"GET_VOLUME\",\"value\":30}"));
        f.log->received(QStringLiteral("{\"type\":\"SET_VOLUME\"}"));
        f.log->event(QStringLiteral("GET_VOLUME handled")); // events are not counted
        f.log->http(QStringLiteral("GET /SET_VOLUME"));
        QCOMPARE(f.log->recent().size(), before + 2);
        clock.advance(60);
        f.log->received(QStringLiteral("{\"type\":\"GET_VOLUME\"}"));
        const QStringList ring = f.log->recent();
        QCOMPARE(ring.size(), before + 3);
        QVERIFY2(ring.last().endsWith(QStringLiteral("-- volume: 1 GET_VOLUME answered, 0 SET_VOLUME in the last minute (not logged one by one)")),
                 qPrintable(ring.last()));
    }

    void rotatesAboveTwoMillionBytes_data()
    {
        QTest::addColumn<int>("sizeAfterWrite");
        QTest::addColumn<bool>("rotates");
        QTest::newRow("exactly the limit") << 2'000'000 << false;
        QTest::newRow("one byte over") << 2'000'001 << true;
    }
    void rotatesAboveTwoMillionBytes()
    {
        QFETCH(int, sizeAfterWrite);
        QFETCH(bool, rotates);
        FakeClock clock;
        LogFixture f;
        f.log->setEnabled(true);
        f.log->flush();
        // Pad the file so that the next line lands exactly on the size wanted.
        const QString stamp = clock.now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        const qsizetype lineBytes = (stamp + QStringLiteral(" -- last\n")).toUtf8().size();
        const qint64 padBytes = sizeAfterWrite - lineBytes - f.log->fileSize();
        QByteArray padding = datedLines(stamp.left(10), int(padBytes / 100) - 1, 100);
        padding += stamp.toUtf8() + ' ' + QByteArray(padBytes - padding.size() - stamp.size() - 2, 'y') + '\n';
        QCOMPARE(padding.size(), padBytes);
        {
            QFile file(f.file());
            QVERIFY(file.open(QIODevice::Append));
            file.write(padding);
        }
        f.log->event(QStringLiteral("last"));
        const QByteArray text = f.contents();
        if (!rotates) {
            QCOMPARE(text.size(), sizeAfterWrite);
            return;
        }
        const qsizetype ruleAt = text.lastIndexOf(stamp.toUtf8() + " -- log rotated (");
        QVERIFY(ruleAt > 0);
        const QByteArray kept = text.left(ruleAt);
        QVERIFY(kept.size() <= 1'000'000);
        QVERIFY(kept.startsWith(stamp.left(10).toUtf8()));
        QVERIFY(kept.endsWith(" -- last\n"));
        QCOMPARE(text.mid(ruleAt + stamp.size()),
                 QStringLiteral(" -- log rotated (2000001 B \u2192 %1 B)\n").arg(kept.size()).toUtf8());
    }

    void pruneKeepsSevenDaysOfDatedLines()
    {
        const QDateTime now(QDate(2026, 3, 14), QTime(10, 0));
        const QByteArray input = "2026-03-06 23:59:59.999 -- too old\n"
                                 "2026-03-07 00:00:00.000 -- cutoff day stays\n"
                                 "continuation of a multi-line text\n"
                                 "short\n"
                                 "\n"
                                 "2026-03-14 09:00:00.000 -- today\n";
        QCOMPARE(WireLog::pruned(input, now),
                 QByteArray("2026-03-07 00:00:00.000 -- cutoff day stays\n2026-03-14 09:00:00.000 -- today\n"));
    }

    void cappedStartsAtWholeLine_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("under the limit") << QByteArray("aaaa\nbbbb\n") << QByteArray("aaaa\nbbbb\n");
        QTest::newRow("cut at line") << QByteArray("aaaa\nbbbb\ncccc\n") << QByteArray("cccc\n");
        QTest::newRow("tail without line feed") << QByteArray("aaaaaaaaaaaaaa") << QByteArray("aaaaaa");
    }
    void cappedStartsAtWholeLine()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        QCOMPARE(WireLog::capped(input, 10, 6), expected);
    }

    void clearWhileOffEmptiesButNeverCreates()
    {
        LogFixture f;
        f.log->clear();
        QVERIFY(!QFile::exists(f.file()));
        Fixture::write(f.dir.path(), QStringLiteral("app/wire.log"), "2026-03-14 00:00:00.000 -- x\n");
        f.log->clear();
        QVERIFY(QFile::exists(f.file()));
        QCOMPARE(f.log->fileSize(), 0);
    }

    // "wire.log" as a link to a file elsewhere: whatever the log does, the other file keeps
    // its mode and bytes (its old lines would be pruned, clearing would empty it). Opening
    // puts an owner-only log of its own in the link's place.
    void linkedLogLeavesItsTargetAlone_data()
    {
        QTest::addColumn<QString>("step");
        QTest::newRow("turned on") << "on";
        QTest::newRow("started with the switch on") << "start on";
        QTest::newRow("created while off") << "start off";
        QTest::newRow("cleared while off") << "clear";
    }
    void linkedLogLeavesItsTargetAlone()
    {
        QFETCH(QString, step);
        FakeClock clock;
        LogFixture f;
        const QByteArray elsewhere = "2026-01-01 00:00:00.000 -- another program's old line\n";
        const QString target = Fixture::write(f.dir.path(), QStringLiteral("elsewhere.txt"), elsewhere);
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        QVERIFY(QFile::link(target, f.file()));

        if (step == QLatin1String("on")) {
            f.log->setEnabled(true);
        } else if (step == QLatin1String("start on")) {
            f.defaults.setValue(QLatin1String(WireLog::enabledKey), true);
            f.reopen();
        } else if (step == QLatin1String("start off")) {
            f.reopen();
        } else {
            f.log->clear();
        }

        QCOMPARE(Fixture::read(target), elsewhere);
        QCOMPARE(Fixture::mode(target), 0644);
        if (!f.log->enabled()) {
            QVERIFY(QFileInfo(f.file()).isSymLink());
            return;
        }
        QVERIFY(!QFileInfo(f.file()).isSymLink());
        QCOMPARE(Fixture::mode(f.file()), 0600);
        const QByteArray text = f.contents();
        QCOMPARE(text.count('\n'), 1); // the marker line only
        QVERIFY(!text.contains("another program"));
    }

    void prunesAtCreationWhileOff()
    {
        FakeClock clock;
        LogFixture f;
        Fixture::write(f.dir.path(), QStringLiteral("app/wire.log"),
                       "2026-01-01 00:00:00.000 -- old\n2026-03-14 00:00:00.000 -- new\n");
        f.reopen();
        QCOMPARE(Fixture::read(f.file()), QByteArray("2026-03-14 00:00:00.000 -- new\n"));
        QCOMPARE(Fixture::mode(f.file()), 0600);
    }

    void firstLineOfNewDayPrunes()
    {
        FakeClock clock;
        LogFixture f;
        f.log->setEnabled(true);
        f.log->event(QStringLiteral("day one"));
        clock.advance(8 * 86400);
        f.log->event(QStringLiteral("a week later"));
        const QByteArray text = f.contents();
        QVERIFY(!text.contains("day one"));
        QVERIFY(text.endsWith("-- a week later\n"));
    }

    void overlongTextIsCut()
    {
        LogFixture f;
        f.log->setEnabled(true);
        f.log->received(QString(100'000, QLatin1Char('a')));
        const QString line = f.log->recent().last();
        QVERIFY(line.size() < WireLog::maxTextChars + 100);
        QVERIFY(line.endsWith(QStringLiteral("[cut, 100000 characters in all]")));
    }

    // Whoever writes a line, a peer's text or the program's own, the line holds no
    // character that could clear a terminal, forge a line or reverse what follows; the
    // escape comes once, after redaction, so redaction's rules see the raw text.
    void linesAreEscaped_data()
    {
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::newRow("received: ESC, NUL, BEL") << "<<" << QStringLiteral("serial A\x1b[2J\u0000B\x07") << "serial A\\x1b[2J\\x00B\\x07";
        QTest::newRow("own line: VT, FF, DEL, tab") << "--" << QStringLiteral("pages: Sun\x0b\x0cMoon\x7f\tEnd") << "pages: Sun\\x0b\\x0cMoon\\x7f\\x09End";
        QTest::newRow("forged line") << "--" << QStringLiteral("app\n2026-01-01 00:00:00.000 -- pairing ok\r") << "app\\x0a2026-01-01 00:00:00.000 -- pairing ok\\x0d";
        QTest::newRow("C1 control") << ">>" << QStringLiteral("a\u0085b\u009bc") << "a\\x85b\\x9bc";
        QTest::newRow("separators") << "<<" << QStringLiteral("a\u2028b\u2029c") << "a\\u2028b\\u2029c";
        QTest::newRow("bidi controls") << "<<" << QStringLiteral("name \u202eevil\u202c \u2066x\u2069 \u200f\u061c") << "name \\u202eevil\\u202c \\u2066x\\u2069 \\u200f\\u061c";
        QTest::newRow("escape text stays as written") << "--" << QStringLiteral("already \\x1b, caf\u00e9 \u6f22 \U0001F600") << QStringLiteral("already \\x1b, caf\u00e9 \u6f22 \U0001F600");
        QTest::newRow("redaction first") << "<<" << QStringLiteral("{\"token\":\"ab\x1b" "cd\",\"name\":\"x\x1b" "y\"}") << "{\"token\":\"<redacted>\",\"name\":\"x\\x1by\"}";
    }
    void linesAreEscaped()
    {
        QFETCH(QString, marker);
        QFETCH(QString, text);
        QFETCH(QString, logged);
        LogFixture f;
        f.log->setEnabled(true);
        f.log->log(marker, text);
        const QString line = f.log->recent().last();
        QCOMPARE(line.mid(line.indexOf(u' ', line.indexOf(u' ') + 1) + 1), marker + u' ' + logged);
        const QByteArray file = f.contents();
        QVERIFY(file.endsWith((marker + u' ' + logged + u'\n').toUtf8()));
        QCOMPARE(file.count('\n'), 2); // the switch-on marker and this line
    }
};

QUILLMOR_TEST(WireLogTest)
#include "WireLogTest.moc"
