/*
 * Runs a DiveVezLink against a FakeBar and checks what the bar receives and what the link reports.
 * The checks cover authentication with the token, numbered heartbeats, backoff after failed
 * connects, reconnecting after a close, answering pushes, stopping and starting again, and bad
 * input from the bar. Most tests shrink time with ScopedTimeScale, so that waits of seconds take
 * milliseconds, and capture the wire log to match its lines. The link works on its own thread, so
 * reports, pushes and bar frames are polled with QTRY macros rather than read once.
 */
#include "protocol/LinkFixture.h"

#include "foundation/CancellableSleep.h"
#include "protocol/DiderOroError.h"
#include "protocol/DiveVezLink.h"
#include "support/FakeBar.h"
#include "protocol/Proto.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WireLogCapture.h"

#include <QJsonDocument>
#include <QTest>

namespace {
using State = DiveVezLink::State;

// The exact bytes of the n-th heartbeat, with the number as a string id; heartbeat(2) gives
// {"act":20,"id":"2"}.
QByteArray heartbeat(int n)
{
    return "{\"act\":20,\"id\":\"" + QByteArray::number(n) + "\"}";
}

// Heartbeat ids in the order the bar got them; they are strings on the wire and are turned into
// ints here.
QList<int> heartbeatIds(const FakeBar &bar)
{
    QList<int> ids;
    for (const QJsonObject &frame : bar.received(20))
        ids.append(frame.value("id").toString().toInt());
    return ids;
}

// How the link words a connect to a port where nobody listens.
const QString kRefused = QStringLiteral("TLS handshake failed: Connection refused");
} // namespace

// Each slot builds its own FakeBar before its RunningLink, so the link is deleted on its thread
// while the bar still exists.
class LinkTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void connectsAuthenticatesAndBeats()
    {
        // The log line checked below still says 3 s; only the timers are scaled.
        ScopedTimeScale fast(0.05); // heartbeat every 150 ms
        WireLogCapture wire;
        FakeBar bar;
        RunningLink running(bar);
        running.start();
        QTRY_COMPARE(stateTexts(running.reports->states()), (QStringList{"connecting", "connected"}));
        QCOMPARE(running.link->state(), State::connected());

        const QList<QJsonObject> auth = bar.received(Proto::actAuth);
        QCOMPARE(auth.size(), 1);
        QCOMPARE(auth.first().value("data").toString(), bar.token());
        QVERIFY(wire.lines("--").contains(QStringLiteral("link: connected to 127.0.0.1 (persistent, heartbeat 3 s)")));

        QTRY_VERIFY(bar.received(20).size() >= 3);
        QList<QByteArray> beats;
        for (const QByteArray &line : bar.receivedLines()) {
            if (line.startsWith("{\"act\":20,"))
                beats.append(line);
        }
        // The first three heartbeats are compared byte for byte, with ids counting from 1.
        QCOMPARE(beats.mid(0, 3), (QList<QByteArray>{heartbeat(1), heartbeat(2), heartbeat(3)}));
    }

    void firstHeartbeatComesAfterTheInterval()
    {
        ScopedTimeScale slower(0.1); // 300 ms
        FakeBar bar;
        RunningLink running(bar);
        running.start();
        QTRY_COMPARE(running.link->state(), State::connected());
        // The time of the connected report starts the measurement, because the first heartbeat is
        // due one interval after it.
        const qint64 connectedAt = running.reports->reports().last().atMs;
        QTRY_VERIFY(bar.received(20).size() >= 1);
        // 290 rather than 300 leaves room for a timer firing a little early.
        QVERIFY2(Timing::monotonicMs() - connectedAt >= 290, "the first heartbeat came too early");
    }

    void refusingBarBacksOff()
    {
        ScopedTimeScale fast(0.01); // 2, 4, 8, 16, 30, 30 s -> 20 ... 300 ms
        WireLogCapture wire;
        RunningLink running(QStringLiteral("token"), TestCertificates::barA().fingerprint, closedPort());
        running.start();
        // connecting, then a sentence and a retry text for each of six failures
        QTRY_VERIFY_WITH_TIMEOUT(running.reports->count() >= 13, 10000);
        running.link->stop();

        const QList<LinkReports::Report> reports = running.reports->reports();
        // After each failure's wait, the reported retry text names the next, doubled wait, capped
        // at 30 s; the log lines below name the wait just begun, starting at 2 s.
        QCOMPARE(stateTexts(running.reports->states()).mid(0, 13),
                 (QStringList{"connecting", "reconnecting: " + kRefused, "reconnecting: retry in 4s", "reconnecting: " + kRefused,
                              "reconnecting: retry in 8s", "reconnecting: " + kRefused, "reconnecting: retry in 16s",
                              "reconnecting: " + kRefused, "reconnecting: retry in 30s", "reconnecting: " + kRefused,
                              "reconnecting: retry in 30s", "reconnecting: " + kRefused, "reconnecting: retry in 30s"}));
        // Each wait runs from the failure's report to the retry text; timers may fire up to
        // 5% early, and a busy machine makes them late (an unscaled wait would be 2 s or more).
        const QList<qint64> expected{20, 40, 80, 160, 300, 300};
        for (int i = 0; i < expected.size(); ++i) {
            // Report 1 + 2i is the i-th failure and report 2 + 2i the retry text after it. For i =
            // 0 that measures reports 1 to 2, expected to be 20 ms at this scale.
            const qint64 waited = reports.at(2 + 2 * i).atMs - reports.at(1 + 2 * i).atMs;
            // 94% allows the 5% early firing with rounding to spare; the 1500 ms ceiling still
            // catches a wait that was left unscaled.
            QVERIFY2(waited >= expected.at(i) * 94 / 100 && waited < expected.at(i) + 1500,
                     qPrintable(QStringLiteral("wait %1 took %2 ms").arg(i).arg(waited)));
        }
        const QStringList failed = wire.lines("--").filter(QStringLiteral("link: connect failed ("));
        QVERIFY(failed.size() >= 6);
        QCOMPARE(failed.mid(0, 6), (QStringList{
                                       "link: connect failed (" + kRefused + "); retry in 2s",
                                       "link: connect failed (" + kRefused + "); retry in 4s",
                                       "link: connect failed (" + kRefused + "); retry in 8s",
                                       "link: connect failed (" + kRefused + "); retry in 16s",
                                       "link: connect failed (" + kRefused + "); retry in 30s",
                                       "link: connect failed (" + kRefused + "); retry in 30s",
                                   }));
    }

    void closedConnectionIsRetriedAtOnceAndHeartbeatsKeepCounting()
    {
        ScopedTimeScale fast(0.05);
        WireLogCapture wire;
        FakeBar bar;
        RunningLink running(bar);
        running.start();
        // At least two heartbeats on the first connection, so continuity can be checked across the
        // close.
        QTRY_VERIFY(bar.received(20).size() >= 2);
        const int beatsBefore = int(bar.received(20).size());

        // No backoff report appears between the two connecting/connected pairs below, so the close
        // is retried at once.
        bar.closeConnections();
        QTRY_COMPARE(bar.received(Proto::actAuth).size(), 2);
        QTRY_VERIFY(bar.received(20).size() >= beatsBefore + 2);
        QTRY_VERIFY(wire.lines("--").contains(QStringLiteral("link: connection closed; reconnecting")));
        const QList<int> ids = heartbeatIds(bar);
        for (int i = 0; i < ids.size(); ++i)
            QCOMPARE(ids.at(i), i + 1); // never restarting on the new connection
        QCOMPARE(stateTexts(running.reports->states()).mid(0, 4), (QStringList{"connecting", "connected", "connecting", "connected"}));

        // A later failure waits 2 s again: the sequence started over with the connection.
        bar.setToken(QStringLiteral("revoked"));
        bar.closeConnections();
        QTRY_VERIFY(wire.lines("--").contains(
            QStringLiteral("link: connect failed (The DiveVez rejected the pairing token.); retry in 2s")));
        const State rejected = State::reconnecting(QStringLiteral("The DiveVez rejected the pairing token."));
        QTRY_VERIFY(running.reports->states().contains(State::reconnecting(QStringLiteral("retry in 4s"))));
        const QList<State> states = running.reports->states();
        // The report right after the rejection is the 4 s retry text, as after the very first
        // failure.
        QCOMPARE(states.at(states.indexOf(rejected) + 1), State::reconnecting(QStringLiteral("retry in 4s")));
    }

    void quietConnectionStaysUp()
    {
        // At 0.004 the 3 s heartbeat is 12 ms.
        ScopedTimeScale fast(0.004); // 90 s of silence -> 360 ms
        FakeBar bar;
        RunningLink running(bar);
        running.start();
        // At this scale a busy machine may miss the first handshake; what counts comes after.
        QTRY_COMPARE(running.link->state(), State::connected());
        const auto authentications = bar.received(Proto::actAuth).size();
        const auto beats = bar.received(20).size();
        // 1500 ms at this scale stands for 375 s.
        QTest::qWait(1500); // more than six minutes of silence at this scale
        // A busy machine ticks less often than every 12 ms: wait for the beats themselves.
        QTRY_VERIFY(bar.received(20).size() > beats + 50);
        QCOMPARE(running.link->state(), State::connected());
        // The unchanged count of authentications shows the link kept its one connection through
        // the bar's silence.
        QCOMPARE(bar.received(Proto::actAuth).size(), authentications);
    }

    // Each row has the bar send one push line and the handler answer with fixed text. It checks
    // the type and payload the handler got and the exact line sent back. The bytes show each reply
    // carries code 200, the push's id, and data with the type; the answer is the payload only when
    // it parses as a JSON value other than null.
    void pushIsAnsweredExactly_data()
    {
        QTest::addColumn<QByteArray>("push");
        QTest::addColumn<std::optional<QByteArray>>("answer");
        QTest::addColumn<QString>("handedType");
        QTest::addColumn<std::optional<QByteArray>>("handedPayload");
        QTest::addColumn<QByteArray>("expected"); // empty: no answer at all

        const std::optional<QByteArray> none;
        QTest::newRow("object payload echoed")
            << QByteArray(R"({"act":1000000,"id":"p1","data":{"type":"TEST","payload":{"b":[1,2],"a":"x"}}})")
            << std::optional<QByteArray>(R"({"a":"x","b":[1,2]})") << "TEST" << std::optional<QByteArray>(R"({"a":"x","b":[1,2]})")
            << QByteArray(R"({"act":1000000,"code":200,"data":{"payload":{"a":"x","b":[1,2]},"type":"TEST"},"id":"p1"})");
        // The answer's text goes out as written: no QJsonValue rounds a number on the way.
        QTest::newRow("answer beyond the signed 64-bit range, digit for digit")
            << QByteArray(R"({"act":1000000,"id":"t","data":{"type":"NETWORK"}})")
            << std::optional<QByteArray>(R"({"totalReceived":18446744073709551615,"totalSent":9007199254740993})") << "NETWORK" << none
            << QByteArray(R"({"act":1000000,"code":200,"data":{"payload":{"totalReceived":18446744073709551615,"totalSent":9007199254740993},"type":"NETWORK"},"id":"t"})");
        // The answer is sent compact on one line, since the bar reads one frame per line.
        QTest::newRow("answer over several lines is made one")
            << QByteArray(R"({"act":1000000,"id":"l","data":{"type":"TEST"}})") << std::optional<QByteArray>("{\n  \"a\": 1\n}\n") << "TEST" << none
            << QByteArray(R"({"act":1000000,"code":200,"data":{"payload":{"a":1},"type":"TEST"},"id":"l"})");
        // An answer that already has "\/" goes out as written, not escaped a second time.
        QTest::newRow("answer with an escaped slash is escaped once")
            << QByteArray(R"({"act":1000000,"id":"w","data":{"type":"TEST"}})") << std::optional<QByteArray>(R"("a\/b")") << "TEST" << none
            << QByteArray(R"({"act":1000000,"code":200,"data":{"payload":"a\/b","type":"TEST"},"id":"w"})");
        QTest::newRow("bare number answer")
            << QByteArray(R"({"act":1000000,"id":"c","data":{"type":"CPU"}})") << std::optional<QByteArray>("42") << "CPU" << none
            << QByteArray(R"({"act":1000000,"code":200,"data":{"payload":42,"type":"CPU"},"id":"c"})");
        // Empty, null and unparsable answers all give a reply with the type alone and no payload
        // key.
        QTest::newRow("empty answer: type alone")
            << QByteArray(R"({"act":1000000,"id":"e","data":{"type":"PC_CONTROL","payload":"lock"}})") << std::optional<QByteArray>("")
            << "PC_CONTROL" << std::optional<QByteArray>("\"lock\"")
            << QByteArray(R"({"act":1000000,"code":200,"data":{"type":"PC_CONTROL"},"id":"e"})");
        QTest::newRow("null answer: type alone")
            << QByteArray(R"({"act":1000000,"id":"n","data":{"type":"TEST","payload":null}})") << std::optional<QByteArray>("null")
            << "TEST" << std::optional<QByteArray>("null")
            << QByteArray(R"({"act":1000000,"code":200,"data":{"type":"TEST"},"id":"n"})");
        QTest::newRow("answer that is not JSON: type alone")
            << QByteArray(R"({"act":1000000,"id":"g","data":{"type":"X","payload":7}})") << std::optional<QByteArray>("{oops")
            << "X" << std::optional<QByteArray>("7") << QByteArray(R"({"act":1000000,"code":200,"data":{"type":"X"},"id":"g"})");
        // A handler that gives no value means no reply at all.
        QTest::newRow("no answer") << QByteArray(R"({"act":1000000,"id":"m","data":{"type":"MODULE_STATE"}})") << none
                                   << "MODULE_STATE" << none << QByteArray();
        // A missing id, or one that is not a string, is answered with an empty string id.
        QTest::newRow("push without id")
            << QByteArray(R"({"act":1000000,"data":{"type":"GET_VOLUME"}})") << std::optional<QByteArray>("50") << "GET_VOLUME" << none
            << QByteArray(R"({"act":1000000,"code":200,"data":{"payload":50,"type":"GET_VOLUME"},"id":""})");
        QTest::newRow("id of another type")
            << QByteArray(R"({"act":1000000,"id":5,"data":{"type":"T"}})") << std::optional<QByteArray>("") << "T" << none
            << QByteArray(R"({"act":1000000,"code":200,"data":{"type":"T"},"id":""})");
        // Without data the handler gets an empty type, and the reply still carries that empty
        // type.
        QTest::newRow("push without data")
            << QByteArray(R"({"act":1000000,"id":"d"})") << std::optional<QByteArray>("") << "" << none
            << QByteArray(R"({"act":1000000,"code":200,"data":{"type":""},"id":"d"})");
        // A string payload reaches the handler as JSON text with its quotes; the answer 75 goes
        // out as a number.
        QTest::newRow("string payload handed as bare JSON")
            << QByteArray(R"({"act":1000000,"id":"s","data":{"type":"SET_VOLUME","payload":"75"}})") << std::optional<QByteArray>("75")
            << "SET_VOLUME" << std::optional<QByteArray>("\"75\"")
            << QByteArray(R"({"act":1000000,"code":200,"data":{"payload":75,"type":"SET_VOLUME"},"id":"s"})");
        // The "/" in the answer is written back as "\/".
        QTest::newRow("slashes escaped as the bar writes them")
            << QByteArray(R"({"act":1000000,"id":"u","data":{"type":"TEST","payload":"a/b"}})") << std::optional<QByteArray>("\"a/b\"")
            << "TEST" << std::optional<QByteArray>("\"a/b\"")
            << QByteArray("{\"act\":1000000,\"code\":200,\"data\":{\"payload\":\"a\\/b\",\"type\":\"TEST\"},\"id\":\"u\"}");
    }
    void pushIsAnsweredExactly()
    {
        QFETCH(QByteArray, push);
        QFETCH(std::optional<QByteArray>, answer);
        QFETCH(QString, handedType);
        QFETCH(std::optional<QByteArray>, handedPayload);
        QFETCH(QByteArray, expected);

        FakeBar bar;
        RunningLink running(bar);
        running.start(answer);
        QTRY_COMPARE(running.link->state(), State::connected());
        const int linesBefore = int(bar.receivedLines().size());
        bar.lastConnection()->sendLine(push);
        QTRY_COMPARE(running.pushes->pushes().size(), 1);
        const PushLog::Push handed = running.pushes->pushes().first();
        QCOMPARE(handed.type, handedType);
        // DiveVezLink::value turns the row's text into a QJsonValue, so decoded values are
        // compared.
        QCOMPARE(handed.payload, DiveVezLink::value(handedPayload)); // decoded once, by the link
        // The handler runs on the link's I/O thread.
        QCOMPARE(handed.thread, running.io.thread());
        // The count includes pushes given no answer.
        QTRY_COMPARE(running.link->pushesHandled(), qint64(1));

        if (expected.isEmpty()) {
            // An absent reply cannot be waited for, so the test gives it 100 ms and then checks
            // that nothing came.
            QTest::qWait(100);
            QCOMPARE(bar.received(Proto::actPushMessage).size(), 0);
        } else {
            QTRY_COMPARE(bar.received(Proto::actPushMessage).size(), 1);
            // The last line the bar got after the push is the reply, compared byte for byte.
            QCOMPARE(bar.receivedLines().mid(linesBefore).last(), expected);
        }
    }

    void pushesAreCountedWithoutAHandlerAnswer()
    {
        FakeBar bar;
        RunningLink running(bar);
        // With no answer from the handler, no reply goes out, yet each push must still be counted.
        running.start(std::nullopt);
        QTRY_COMPARE(running.link->state(), State::connected());
        bar.pushMessage("1", "METRIC");
        bar.pushMessage("2", "MODULE_STATE", QJsonObject{{"on", true}});
        // The four lines that follow are not counted: an act given as a string, a fractional act,
        // a JSON array and text that is not JSON. Only the three pushMessage calls reach the
        // handler.
        bar.lastConnection()->sendLine(R"({"act":"1000000","id":"text act","data":{"type":"TEST"}})");
        bar.lastConnection()->sendLine(R"({"act":1000000.5,"id":"fraction","data":{"type":"TEST"}})");
        bar.lastConnection()->sendLine("[1000000]");
        bar.lastConnection()->sendLine("not json");
        bar.pushMessage("3", "TEST");
        QTRY_COMPARE(running.link->pushesHandled(), qint64(3));
        QTest::qWait(100);
        // After 100 ms more the count still stands at 3, so none of the bad lines was counted
        // late.
        QCOMPARE(running.link->pushesHandled(), qint64(3));
        QCOMPARE(running.pushes->pushes().size(), 3);
        QCOMPARE(bar.received(Proto::actPushMessage).size(), 0);
        QCOMPARE(running.link->state(), State::connected());
    }

    void pushesAreAnsweredOneAtATimeInOrder()
    {
        FakeBar bar;
        RunningLink running(bar);
        // Each answer takes a while; the next push is read only after it.
        auto order = std::make_shared<QList<QString>>();
        // Called directly with an empty report callback, start installs a handler that notes when
        // each push begins and ends, with a pause in between. Pushes handled at the same time
        // would interleave these entries.
        running.link->start({}, [order](QString type, std::optional<QJsonValue>) -> QCoro::Task<std::optional<QByteArray>> {
            return [](std::shared_ptr<QList<QString>> seen, QString type) -> QCoro::Task<std::optional<QByteArray>> {
                seen->append(type + QStringLiteral(" begins"));
                auto pause = cancellableSleep(0.03, CancelToken());
                co_await std::move(pause);
                seen->append(type + QStringLiteral(" ends"));
                co_return QByteArray("1");
            }(order, type);
        });
        QTRY_COMPARE(running.link->state(), State::connected());
        bar.pushMessage("a", "A");
        bar.pushMessage("b", "B");
        QTRY_COMPARE(bar.received(Proto::actPushMessage).size(), 2);
        QCOMPARE(bar.received(Proto::actPushMessage).at(0).value("id").toString(), QStringLiteral("a"));
        // An empty blocking call makes the test thread wait for the I/O thread, which writes
        // `order`, before reading it.
        QMetaObject::invokeMethod(running.io.context(), [] {}, Qt::BlockingQueuedConnection);
        QCOMPARE(*order, (QList<QString>{"A begins", "A ends", "B begins", "B ends"}));
    }

    // A second start on a link that is already started is ignored. The push gets answer 1 from the
    // first handler, the second recorders stay empty, and only one authentication goes out.
    void startTwiceKeepsTheFirstCallbacks()
    {
        FakeBar bar;
        RunningLink running(bar);
        running.start(QByteArray("1"));
        auto secondReports = std::make_shared<LinkReports>();
        auto secondPushes = std::make_shared<PushLog>();
        running.link->start([secondReports](const State &state) { secondReports->add(state); },
                            notingHandler(secondPushes, QByteArray("2")));
        QTRY_COMPARE(running.link->state(), State::connected());
        bar.pushMessage("p", "TEST");
        QTRY_COMPARE(bar.received(Proto::actPushMessage).size(), 1);
        QCOMPARE(bar.received(Proto::actPushMessage).first().value("data").toObject().value("payload").toInt(), 1);
        QCOMPARE(secondReports->count(), 0);
        QCOMPARE(secondPushes->pushes().size(), 0);
        QCOMPARE(bar.received(Proto::actAuth).size(), 1);
    }

    void stopDuringAWaitEndsItAtOnce()
    {
        // Stretched time: the first wait is ten seconds, far from a stop's few milliseconds
        // however busy the machine.
        ScopedTimeScale slow(5);
        WireLogCapture wire;
        RunningLink running(QStringLiteral("token"), TestCertificates::barA().fingerprint, closedPort());
        running.start();
        // Two reports mean the connect has failed and the link is inside its wait.
        QTRY_COMPARE(running.reports->count(), 2); // connecting, then the failure
        const qint64 stoppedAt = Timing::monotonicMs();
        running.link->stop();
        QTRY_VERIFY_WITH_TIMEOUT(running.reports->count() >= 4, 5000);
        QCOMPARE(stateTexts(running.reports->states()),
                 (QStringList{"connecting", "reconnecting: " + kRefused, "stopped", "stopped"}));
        QVERIFY(running.reports->reports().at(2).atMs - stoppedAt < 2000);
        QVERIFY(running.reports->reports().at(3).atMs - stoppedAt < 2000);
        QCOMPARE(running.link->state(), State::stopped());
        QTest::qWait(300);
        // No report arrives after the stop, and the log shows a single failure, so no retry was
        // started.
        QCOMPARE(running.reports->count(), 4);
        QCOMPARE(wire.lines("--").filter(QStringLiteral("link: connect failed")).size(), 1);
    }

    void stopWhileConnectedClosesAndMayStartAgain()
    {
        ScopedTimeScale fast(0.05);
        FakeBar bar;
        RunningLink running(bar);
        running.start();
        QTRY_COMPARE(running.link->state(), State::connected());
        running.link->stop();
        QTRY_COMPARE(stateTexts(running.reports->states()), (QStringList{"connecting", "connected", "stopped", "stopped"}));
        // Stopping closes the connection at the bar's end as well.
        QTRY_VERIFY(!bar.lastConnection()->isOpen());
        const int beats = int(bar.received(20).size());
        QTest::qWait(100); // a stopped link sends no heartbeat
        QCOMPARE(bar.received(20).size(), beats);

        // The same link starts again and authenticates a second time.
        running.start();
        QTRY_COMPARE(running.link->state(), State::connected());
        QCOMPARE(bar.received(Proto::actAuth).size(), 2);
    }

    // ---- Faults of the bar

    void barClosesInTheMiddleOfAPush()
    {
        ScopedTimeScale fast(0.05);
        WireLogCapture wire;
        FakeBar bar;
        RunningLink running(bar);
        running.start(QByteArray("1"));
        QTRY_COMPARE(running.link->state(), State::connected());
        // Half a push frame with no newline, then the bar closes. The unfinished bytes go with the
        // old connection and never reach the handler.
        bar.lastConnection()->sendRaw("{\"act\":1000000,\"id\":\"half\",\"data\":{\"ty");
        bar.closeConnections();
        // A second authentication shows the link reconnected.
        QTRY_COMPARE(bar.received(Proto::actAuth).size(), 2);
        QTRY_COMPARE(running.link->state(), State::connected());
        QCOMPARE(running.pushes->pushes().size(), 0);
        bar.pushMessage("whole", "TEST");
        QTRY_COMPARE(bar.received(Proto::actPushMessage).size(), 1);
    }

    void garbageFromTheBarIsIgnored()
    {
        FakeBar bar;
        RunningLink running(bar);
        running.start(QByteArray("1"));
        QTRY_COMPARE(running.link->state(), State::connected());
        // Length 16 keeps the NUL at the front inside the array; the act-20 line with code 200
        // after it is not a push.
        bar.lastConnection()->sendRaw(QByteArray("\x00\xff\xfe garbage\n{]\n\n", 16) + "{\"act\":20,\"code\":200}\n");
        bar.pushMessage("after", "TEST");
        QTRY_COMPARE(bar.received(Proto::actPushMessage).size(), 1);
        QCOMPARE(running.link->state(), State::connected());
        // Only the real push counts, and the first authentication still serves, so the garbage did
        // not drop the connection.
        QCOMPARE(running.link->pushesHandled(), qint64(1));
        QCOMPARE(bar.received(Proto::actAuth).size(), 1);
    }

    void barThatNeverAnswersTheTokenIsRetried()
    {
        ScopedTimeScale fast(0.05); // authentication gives up after 500 ms
        FakeBar bar;
        // The bar never answers the token, so the link gives up and reports the same rejection as
        // for a revoked token.
        bar.silence(Proto::actAuth);
        RunningLink running(bar);
        running.start();
        QTRY_VERIFY(running.reports->count() >= 3);
        QCOMPARE(stateTexts(running.reports->states()).mid(0, 3),
                 (QStringList{"connecting", "reconnecting: The DiveVez rejected the pairing token.", "reconnecting: retry in 4s"}));
        // A second authentication shows the link tried again.
        QTRY_VERIFY(bar.received(Proto::actAuth).size() >= 2);
    }

    void barRestartedWithAnotherCertificate()
    {
        ScopedTimeScale fast(0.05);
        WireLogCapture wire;
        FakeBar bar;
        RunningLink running(bar);
        running.start();
        QTRY_COMPARE(running.link->state(), State::connected());
        // The bar comes back with another certificate while the link still holds barA's
        // fingerprint.
        bar.setIdentity(TestCertificates::barB());
        bar.closeConnections();
        // Built by the same factory the link uses, with the certificate seen first and the pinned
        // one second.
        const QString mismatch = DiderOroError::certPinMismatch(TestCertificates::barB().fingerprint, TestCertificates::barA().fingerprint).message();
        QTRY_COMPARE(running.reports->last().kind, State::Kind::reconnecting);
        // Unlike the other failures in these tests, this reconnecting state carries true as its
        // second argument.
        QTRY_VERIFY(running.reports->states().contains(State::reconnecting(mismatch, true)));
        // Asking again soon would change nothing: the next attempt is 5 minutes away.
        QTRY_VERIFY(wire.lines("--").contains("link: connect failed (" + mismatch + "); retry in 300s"));
        // 200 ms holds four of the quick backoff's first 50 ms steps at this scale; a retry on
        // that sequence would have shown up.
        QTest::qWait(200); // four of the quick waits' first step, at this scale
        // The token went out once, before the restart, never to the other certificate.
        QCOMPARE(bar.received(Proto::actAuth).size(), 1);
        QCOMPARE(running.link->state(), State::reconnecting(mismatch, true));
        QCOMPARE(wire.lines("--").filter(QStringLiteral("link: connect failed")).size(), 1);
    }

    // value must take exactly one bare JSON value of any kind. Empty input, two values or broken
    // JSON give none, and json writes each value that parses back to the same bytes.
    void jsonAndValueTakeBareValues_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("parses");
        QTest::newRow("number") << QByteArray("42") << true;
        QTest::newRow("string") << QByteArray("\"x\"") << true;
        QTest::newRow("null") << QByteArray("null") << true;
        QTest::newRow("object") << QByteArray("{\"a\":1}") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("two values") << QByteArray("1,2") << false;
        QTest::newRow("garbage") << QByteArray("{") << false;
    }
    void jsonAndValueTakeBareValues()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, parses);
        const std::optional<QJsonValue> value = DiveVezLink::value(bytes);
        QCOMPARE(value.has_value(), parses);
        if (value)
            QCOMPARE(DiveVezLink::json(*value), std::optional<QByteArray>(bytes));
        // Absence carries through both ways: no bytes give no value, and an undefined value gives
        // no bytes.
        QCOMPARE(DiveVezLink::value(std::nullopt), std::optional<QJsonValue>());
        QCOMPARE(DiveVezLink::json(QJsonValue::Undefined), std::optional<QByteArray>());
    }
};

QUILLMOR_TEST(LinkTest)
#include "LinkTest.moc"
