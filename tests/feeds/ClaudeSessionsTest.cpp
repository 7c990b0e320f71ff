#include "ClaudeLogFixture.h"

#include "feeds/claude/ClaudeFeed.h"
#include "support/TestMain.h"

#include <QTest>

Q_DECLARE_METATYPE(ClaudeUsage::Session::State)

// Claude Code's logs read into sessions, from small logs in a temporary home.
class ClaudeSessionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void states_data()
    {
        using State = ClaudeUsage::Session::State;
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("waits");     // the watch's meaning
        QTest::addColumn<QString>("lastAt"); // empty: the file's time
        const QByteArray prompt = ClaudeLogs::user("Fix the build");
        QTest::newRow("answer with text only") << prompt + ClaudeLogs::answer("Done.") << State::waiting << true << "2026-03-14T09:00:01Z";
        QTest::newRow("answer calling a tool") << prompt + ClaudeLogs::answer("Reading", "2026-03-14T09:00:02.5Z", {"Read"}) << State::working
                                               << false << "2026-03-14T09:00:02.500Z";
        QTest::newRow("question beats tool use") << prompt + ClaudeLogs::answer("Which?", "2026-03-14T09:00:03Z", {"Read", "AskUserQuestion"})
                                                 << State::question << false << "2026-03-14T09:00:03Z";
        QTest::newRow("newest entry the user's") << ClaudeLogs::answer("Done.") + ClaudeLogs::user("More", "2026-03-14T09:05:00Z")
                                                 << State::working << false << "2026-03-14T09:05:00Z";
        QTest::newRow("other entries after the answer")
            << prompt + ClaudeLogs::answer("Done.") + ClaudeLogs::line({{"type", "summary"}, {"summary", "x"}}) + "not json\n"
                   + ClaudeLogs::line({{"type", "system"}, {"timestamp", "2026-03-14T10:00:00Z"}})
            << State::waiting << true << "2026-03-14T09:00:01Z";
        QTest::newRow("neither user nor answer") << ClaudeLogs::line({{"type", "summary"}}) << State::working << false << "";
        QTest::newRow("answer with an unreadable time") << ClaudeLogs::answer("Done.", "yesterday") << State::waiting << true << "";
    }
    void states()
    {
        QFETCH(QByteArray, log);
        QFETCH(ClaudeUsage::Session::State, state);
        QFETCH(bool, waits);
        QFETCH(QString, lastAt);
        ClaudeLogs logs;
        const QString path = logs.write(QStringLiteral("-w-app/%1.jsonl").arg(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')), log);
        const QDateTime modified = QDateTime(QDate(2026, 3, 14), QTime(11, 0), Qt::UTC);
        const std::optional<ClaudeUsage::Session> session = ClaudeUsage::readSession(path, modified, logs.logs);
        QVERIFY(session);
        QCOMPARE(session->state, state);
        QCOMPARE(session->lastAt, lastAt.isEmpty() ? modified : QDateTime::fromString(lastAt, Qt::ISODateWithMs));
        QCOMPARE(ClaudeUsage::isWaiting(path), waits);
    }

    void titlesAndCuts()
    {
        ClaudeLogs logs;
        const QString seventy(70, QLatin1Char('t'));
        const QString long221 = QString(100, QLatin1Char('a')) + QLatin1Char('\n') + QString(120, QLatin1Char('b'));
        const QByteArray head = ClaudeLogs::line({{"type", "user"}, {"cwd", "/work/a/b-c"}, {"isMeta", true}, {"message", QJsonObject{{"content", "meta"}}}})
                                + ClaudeLogs::user("<command>init</command>") + ClaudeLogs::user("First\nreal prompt") + ClaudeLogs::answer(long221);
        // The first real prompt is the title while no title entry exists.
        QString path = logs.write(QStringLiteral("-work-a-b-c/titles-1.jsonl"), head);
        std::optional<ClaudeUsage::Session> session = ClaudeUsage::readSession(path, QDateTime::currentDateTimeUtc(), logs.logs);
        QCOMPARE(session->title, QStringLiteral("First real prompt"));
        QCOMPARE(session->project, QStringLiteral("b-c"));
        QCOMPARE(session->cwd, QStringLiteral("/work/a/b-c"));
        QCOMPARE(session->id, QStringLiteral("titles-1"));
        QCOMPARE(session->lastText.size(), 220);
        QCOMPARE(session->lastText, QString(100, QLatin1Char('a')) + QLatin1Char(' ') + QString(118, QLatin1Char('b')) + QStringLiteral("…"));

        // Titles, read once whole and then from the tail: the custom one names the project,
        // the generated one wins over the prompt; a later custom title replaces the first.
        logs.write(QStringLiteral("-work-a-b-c/titles-1.jsonl"),
                   ClaudeLogs::line({{"type", "custom-title"}, {"customTitle", "Launch"}}) + ClaudeLogs::line({{"type", "ai-title"}, {"aiTitle", seventy}}),
                   true);
        session = ClaudeUsage::readSession(path, QDateTime::currentDateTimeUtc(), logs.logs);
        QCOMPARE(session->project, QStringLiteral("Launch"));
        QCOMPARE(session->title, seventy);
        logs.write(QStringLiteral("-work-a-b-c/titles-1.jsonl"),
                   ClaudeLogs::line({{"type", "custom-title"}, {"customTitle", "Relaunch"}}) + ClaudeLogs::line({{"type", "ai-title"}, {"aiTitle", seventy + "u"}})
                       + ClaudeLogs::line({{"type", "custom-title"}, {"customTitle", ""}}),
                   true);
        session = ClaudeUsage::readSession(path, QDateTime::currentDateTimeUtc(), logs.logs);
        QCOMPARE(session->project, QStringLiteral("Relaunch"));
        QCOMPARE(session->title, QString(69, QLatin1Char('t')) + QStringLiteral("…"));

        // Without a working directory the project is the last piece of the folder's name.
        path = logs.write(QStringLiteral("-a-b-c/titles-2.jsonl"), ClaudeLogs::answer("Hi"));
        session = ClaudeUsage::readSession(path, QDateTime::currentDateTimeUtc(), logs.logs);
        QCOMPARE(session->project, QStringLiteral("c"));
        QCOMPARE(session->title, QString());
    }

    // A character of several code units (an emoji, one with a skin tone, a family joined by
    // zero-width joiners, a letter and its combining accent, a flag) at every place around
    // the cut: a title or an answer of exactly the longest length stays whole, one character
    // more is cut before a whole character, and the page's JSON holds no half of one.
    void cutsKeepCharactersWhole_data()
    {
        QTest::addColumn<QString>("wide");
        QTest::newRow("emoji") << QStringLiteral("\U0001F600");
        QTest::newRow("emoji with a skin tone") << QStringLiteral("\U0001F44D\U0001F3FD");
        QTest::newRow("family") << QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("combining accent") << QStringLiteral("e\u0301");
        QTest::newRow("flag") << QStringLiteral("\U0001F1F3\U0001F1F1");
    }
    void cutsKeepCharactersWhole()
    {
        QFETCH(QString, wide);
        ClaudeLogs logs;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // `before` plain letters, the wide character, then plain letters up to `length` characters.
        const auto text = [&wide](qsizetype before, qsizetype length) {
            return QString(before, QLatin1Char('a')) + wide + QString(length - before - 1, QLatin1Char('b'));
        };
        // What the page shows of that text cut to `longest`: the first longest − 1 characters and "…".
        const auto cut = [&wide](qsizetype before, qsizetype longest) {
            if (before >= longest - 1)
                return QString(longest - 1, QLatin1Char('a')) + QStringLiteral("…");
            return QString(before, QLatin1Char('a')) + wide + QString(longest - 2 - before, QLatin1Char('b')) + QStringLiteral("…");
        };
        // The session as the page's JSON carries it to the bar.
        const auto page = [&now](const ClaudeUsage::Session &session) {
            const QByteArray json = QJsonDocument(ClaudeFeed::claudeDict({session}, {}, {}, {}, 0, QString(), now)).toJson();
            return QJsonDocument::fromJson(json).object().value(QLatin1String("sessions")).toArray().at(0).toObject();
        };
        const qsizetype title = ClaudeUsage::titleLength;
        const qsizetype last = ClaudeUsage::lastTextLength;
        for (qsizetype before = 0; before <= title; ++before) {
            // The answer's wide character wanders over the same places around its own cut.
            const qsizetype lastBefore = last - title + before;
            for (const bool longer : {false, true}) {
                if (!longer && before == title)
                    continue; // the wide character would be one too many
                const QString name = QStringLiteral("-p/%1-%2.jsonl").arg(before).arg(longer);
                const QString path = logs.write(name, ClaudeLogs::line({{"type", "ai-title"}, {"aiTitle", text(before, title + longer)}})
                                                          + ClaudeLogs::answer(text(lastBefore, last + longer)));
                const std::optional<ClaudeUsage::Session> session = ClaudeUsage::readSession(path, now, logs.logs);
                QVERIFY(session);
                const QJsonObject shown = page(*session);
                const QString where = QStringLiteral(" at %1, %2").arg(before).arg(longer ? QLatin1String("cut") : QLatin1String("whole"));
                QVERIFY2(shown.value(QLatin1String("title")).toString() == (longer ? cut(before, title) : text(before, title)),
                         qPrintable(QStringLiteral("title") + where));
                QVERIFY2(shown.value(QLatin1String("last")).toString() == (longer ? cut(lastBefore, last) : text(lastBefore, last)),
                         qPrintable(QStringLiteral("last answer") + where));
            }
        }
    }

    void titleScanAcrossChunks()
    {
        // Title lines straddling 64-byte chunks, one longer than a chunk, and markers inside
        // other lines: the chunked scan finds what a whole read finds.
        ClaudeLogs logs;
        QByteArray log;
        for (int i = 0; i < 12; ++i) {
            log += ClaudeLogs::user(QString(i * 7, QLatin1Char('x')) + QStringLiteral(" mentions -title\" here"));
            log += ClaudeLogs::line({{"type", "custom-title"}, {"customTitle", QStringLiteral("custom %1 %2").arg(i).arg(QString(i * 11, QLatin1Char('y')))}});
            log += ClaudeLogs::line({{"type", "ai-title"}, {"aiTitle", QStringLiteral("generated %1").arg(i)}});
        }
        const QString path = logs.write(QStringLiteral("-p/scan.jsonl"), log + R"({"type":"ai-title","aiTitle":"unterminated last"})");
        const ClaudeUsage::Titles expected{QStringLiteral("custom 11 ") + QString(121, QLatin1Char('y')), QStringLiteral("unterminated last")};
        for (const qsizetype chunk : {qsizetype(8), qsizetype(64), qsizetype(65), qsizetype(100), ClaudeUsage::tallyChunkBytes})
            QCOMPARE(ClaudeUsage::scanTitles(path, chunk), std::optional(expected));
        QCOMPARE(ClaudeUsage::scanTitles(logs.logs.root + "/missing.jsonl"), std::nullopt);
    }

    void lastTextFromAWiderTail()
    {
        ClaudeLogs logs;
        QByteArray log = ClaudeLogs::answer("The old answer") + ClaudeLogs::answer("   ") + ClaudeLogs::line({{"type", "assistant"}, {"message", QJsonObject{{"content", "text content is not used"}}}});
        for (int i = 0; i < 900; ++i)
            log += ClaudeLogs::user(QStringLiteral("tool result %1 ").arg(i) + QString(80, QLatin1Char('r')));
        QVERIFY(log.size() > ClaudeUsage::tailBytes);
        const QString path = logs.write(QStringLiteral("-p/wide.jsonl"), log);
        QCOMPARE(ClaudeUsage::readSession(path, QDateTime::currentDateTimeUtc(), logs.logs)->lastText, QStringLiteral("The old answer"));
    }

    void sessionsWithinTheWindow()
    {
        ClaudeLogs logs;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const auto at = [&now](int secondsAgo) { return now.addSecs(-secondsAgo).toString(Qt::ISODate); };
        const QString fresh = logs.write(QStringLiteral("-p-one/fresh.jsonl"), ClaudeLogs::user("a", at(50)) + ClaudeLogs::answer("b", at(40)));
        const QString older = logs.write(QStringLiteral("-p-two/older.jsonl"), ClaudeLogs::answer("c", at(600)));
        // Changed 3599 s ago, but its newest answer is two hours old: outside a 3600-s window.
        const QString stale = logs.write(QStringLiteral("-p-two/stale.jsonl"), ClaudeLogs::answer("d", at(7200)));
        ClaudeLogs::touch(stale, now.addSecs(-3599));
        const QString gone = logs.write(QStringLiteral("-p-two/gone.jsonl"), ClaudeLogs::answer("e", at(60)));
        ClaudeLogs::touch(gone, now.addSecs(-4000));
        logs.write(QStringLiteral("-p-one/fresh/subagents/agent-1.jsonl"), ClaudeLogs::answer("sub", at(5)));
        logs.write(QStringLiteral("-p-one/notes.json"), ClaudeLogs::answer("not a log", at(5)));

        QStringList ids;
        for (const ClaudeUsage::Session &session : ClaudeUsage::sessions(3600, logs.logs))
            ids << session.id;
        QCOMPARE(ids, (QStringList{QStringLiteral("fresh"), QStringLiteral("older")}));
        QCOMPARE(ClaudeUsage::waitingSessions(900, logs.logs), 2);
        ClaudeLogs::touch(older, now.addSecs(-1000));
        QCOMPARE(ClaudeUsage::waitingSessions(900, logs.logs), 1);
        Q_UNUSED(fresh)
    }

    void latestSessionOfAFolder()
    {
        ClaudeLogs logs;
        const QString cwd = QStringLiteral("/home/me/my_app.beta");
        QCOMPARE(ClaudeUsage::projectFolderName(cwd), QStringLiteral("-home-me-my-app-beta"));
        QCOMPARE(ClaudeUsage::projectFolderName(QStringLiteral("/tmp/café 𝔸")), QStringLiteral("-tmp-café-𝔸"));
        QCOMPARE(ClaudeUsage::latestSession(cwd, logs.logs), std::nullopt); // no project folder
        QDir().mkpath(logs.logs.root + QStringLiteral("/-home-me-my-app-beta"));
        QCOMPARE(ClaudeUsage::latestSession(cwd, logs.logs), std::nullopt); // no log in it
        const QString first = logs.write(QStringLiteral("-home-me-my-app-beta/first.jsonl"), ClaudeLogs::answer("one"));
        const QString second = logs.write(QStringLiteral("-home-me-my-app-beta/second.jsonl"), ClaudeLogs::answer("two"));
        ClaudeLogs::touch(first, QDateTime::currentDateTimeUtc().addSecs(-100));
        ClaudeLogs::touch(second, QDateTime::currentDateTimeUtc().addSecs(-5000)); // no window applies
        QCOMPARE(ClaudeUsage::latestSession(cwd, logs.logs)->id, QStringLiteral("first"));
    }

    void noRoot()
    {
        ClaudeLogs logs;
        QVERIFY(ClaudeUsage::sessions(3600, logs.logs).isEmpty());
        QCOMPARE(ClaudeUsage::waitingSessions(900, logs.logs), 0);
        const ClaudeUsage::Snapshot snapshot = ClaudeUsage::snapshot(300, logs.logs);
        QCOMPARE(snapshot, ClaudeUsage::Snapshot());
    }

    void linkLoopDoesNotHoldAPass()
    {
        ClaudeLogs logs;
        logs.write(QStringLiteral("-p/a.jsonl"), ClaudeLogs::answer("x"));
        QVERIFY(QFile::link(logs.logs.root, logs.logs.root + QStringLiteral("/-p/loop")));
        QCOMPARE(ClaudeUsage::findLogs(logs.logs.root).size(), 1);
    }

    void stateTexts()
    {
        using State = ClaudeUsage::Session::State;
        for (const State state : {State::working, State::waiting, State::question})
            QCOMPARE(ClaudeUsage::stateFrom(ClaudeUsage::stateText(state)), std::optional(state));
        QCOMPARE(ClaudeUsage::stateFrom(QStringLiteral("Waiting")), std::nullopt);
    }
};

QUILLMOR_TEST(ClaudeSessionsTest)
#include "ClaudeSessionsTest.moc"
