/*
 * Tests the pairing and sign-in side of DiveVezClient against a local FakeBar. A table-driven test
 * feeds raw reply lines to classifyPairReply and checks which of issued, pending, rejected or
 * unrelated it returns. The flow tests connect through pairingClient, start pair() and make the
 * bar approve, refuse, hang up or stay silent. The authenticate tests script the bar's answers to
 * the auth act, and a wire log capture checks what the client writes out. ScopedTimeScale shrinks
 * the client's waits, so the time-out paths finish in milliseconds.
 */
#include "protocol/DiveVezClient.h"
#include "support/FakeBar.h"
#include "protocol/Proto.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/WireLogCapture.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>

using PairReply = DiveVezClient::PairReply;
// Needed so PairReply can be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(DiveVezClient::PairReply)

namespace {
// A client that connected to `bar` without a pin, as pairing does.
std::unique_ptr<DiveVezClient> pairingClient(FakeBar &bar)
{
    // Later tests pass bar.identity().fingerprint in this second argument once it is known;
    // pairing starts with nothing to compare against.
    auto client = std::make_unique<DiveVezClient>(FakeBar::host(), std::nullopt, bar.port());
    const auto connected = TestTask::finish(client->connect());
    // Waiting for the bar to count one connection makes sure the bar has registered the peer
    // before a test looks at received frames. qFatal stops the whole run rather than letting a
    // test go on with no link.
    if (!connected.value || !QTest::qWaitFor([&bar] { return bar.connectionCount() == 1; }))
        qFatal("could not connect to the fake bar: %s", qPrintable(connected.errorText()));
    return client;
}
} // namespace

class PairingTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void classifyPairReply_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<PairReply>("reply");
        // A token makes the reply issued, and the token inside data is tried first.
        QTest::newRow("token in data") << QByteArray(R"({"act":101,"data":{"token":"t1"}})") << PairReply::issued("t1");
        QTest::newRow("top-level token") << QByteArray(R"({"act":101,"token":"t2"})") << PairReply::issued("t2");
        // An empty data token is skipped, so the top-level "t3" is used.
        QTest::newRow("empty data token falls back") << QByteArray(R"({"act":101,"data":{"token":""},"token":"t3"})") << PairReply::issued("t3");
        // A token still counts as issued even next to a failing code.
        QTest::newRow("token wins over failing code") << QByteArray(R"({"act":101,"code":500,"data":{"token":"t4"}})") << PairReply::issued("t4");
        QTest::newRow("act as text") << QByteArray(R"({"act":"101","token":"t5"})") << PairReply::issued("t5");
        // Code 200 with no token means the bar is still showing its prompt, so the reply is
        // pending.
        QTest::newRow("prompt showing") << QByteArray(R"({"act":101,"code":200})") << PairReply::pending();
        QTest::newRow("code as text 200") << QByteArray(R"({"act":101,"code":"200"})") << PairReply::pending();
        // A text data field with no code is also pending.
        QTest::newRow("data is text, no code") << QByteArray(R"({"act":101,"data":"waiting"})") << PairReply::pending();
        // Any other code is a refusal that carries the code and a text.
        QTest::newRow("refused with msg") << QByteArray(R"({"act":101,"code":403,"msg":"busy"})") << PairReply::rejected(403, "busy");
        // A text msg is used even when empty, and an empty text becomes no message, so "message"
        // is never reached.
        QTest::newRow("empty msg wins over message") << QByteArray(R"({"act":101,"code":403,"msg":"","message":"x"})") << PairReply::rejected(403, std::nullopt);
        QTest::newRow("msg not text, message used") << QByteArray(R"({"act":101,"code":403,"msg":5,"message":"denied"})") << PairReply::rejected(403, "denied");
        // A code that is null, a word, or out of integer range is reported as -1.
        QTest::newRow("null code") << QByteArray(R"({"act":101,"code":null})") << PairReply::rejected(-1, std::nullopt);
        QTest::newRow("word code") << QByteArray(R"({"act":101,"code":"no"})") << PairReply::rejected(-1, std::nullopt);
        QTest::newRow("huge code") << QByteArray(R"({"act":101,"code":1e300})") << PairReply::rejected(-1, std::nullopt);
        // A line counts only when it is a top-level JSON object whose act is 101.
        QTest::newRow("other act") << QByteArray(R"({"act":100,"token":"t"})") << PairReply::unrelated();
        QTest::newRow("no act") << QByteArray(R"({"token":"t"})") << PairReply::unrelated();
        QTest::newRow("array") << QByteArray(R"([{"act":101,"token":"t"}])") << PairReply::unrelated();
        QTest::newRow("bare value") << QByteArray("101") << PairReply::unrelated();
        QTest::newRow("not json") << QByteArray("hello") << PairReply::unrelated();
    }
    void classifyPairReply()
    {
        QFETCH(QByteArray, line);
        QFETCH(PairReply, reply);
        // Relies on PairReply equality, so each kind and its fields must compare exactly.
        QVERIFY(DiveVezClient::classifyPairReply(line) == reply);
    }

    void approvedPairingGivesTheToken()
    {
        FakeBar bar;
        auto client = pairingClient(bar);
        const auto pairing = TestTask::start(client->pair(QStringLiteral("Quillmor for Linux"), 30));
        QTRY_COMPARE(bar.received(Proto::actPair).size(), 1);
        // While only the prompt line has arrived, the pair task must still be running.
        QTest::qWait(30); // the prompt line keeps the wait going
        QVERIFY(!pairing->done);
        bar.approvePairing(QStringLiteral("tok-123"));
        QTRY_VERIFY(pairing->done);
        QCOMPARE(pairing->value, std::optional<QString>(QStringLiteral("tok-123")));
        // The fingerprint the client saw during the handshake matches the bar's, which is the
        // value a caller would pin afterwards.
        QCOMPARE(client->presentedCertSHA256(), std::optional<QString>(bar.identity().fingerprint));

        const QJsonObject frame = bar.received(Proto::actPair).first();
        const QJsonObject data = frame.value("data").toObject();
        // QJsonObject::keys() is sorted, so this checks that data holds exactly these three
        // fields.
        QCOMPARE(data.keys(), (QStringList{"clientType", "id", "name"}));
        QCOMPARE(data.value("clientType").toString(), QStringLiteral("pc"));
        QCOMPARE(data.value("name").toString(), QStringLiteral("Quillmor for Linux"));
        // Both ids are 32 lowercase hex characters, and the device id in data must differ from the
        // frame's own request id.
        const QRegularExpression hex(QRegularExpression::anchoredPattern("[0-9a-f]{32}"));
        QVERIFY(hex.match(data.value("id").toString()).hasMatch());
        QVERIFY(hex.match(frame.value("id").toString()).hasMatch());
        QVERIFY(data.value("id") != frame.value("id"));
    }

    void refusedPairing()
    {
        FakeBar bar;
        auto client = pairingClient(bar);
        const auto pairing = TestTask::start(client->pair(QStringLiteral("Quillmor for Linux"), 30));
        QTRY_COMPARE(bar.received(Proto::actPair).size(), 1);
        bar.rejectPairing(403, QStringLiteral("busy"));
        QTRY_VERIFY(pairing->done);
        // The refusal's code and msg from the bar appear in the user-facing error text.
        QCOMPARE(pairing->errorText(), QStringLiteral("The DiveVez refused the pairing (code 403: busy)."));
    }

    void noDecisionInTheWindow()
    {
        FakeBar bar;
        // Connecting before the scale is applied leaves the connect time-out unshortened.
        auto client = pairingClient(bar); // with the whole connect time-out
        ScopedTimeScale fast(0.01); // the window's 30 s -> 300 ms
        QElapsedTimer clock;
        clock.start();
        const auto pairing = TestTask::finish(client->pair(QStringLiteral("Quillmor for Linux"), 30));
        QCOMPARE(pairing.error, std::optional<DiderOroError>(DiderOroError::pairingTimedOut()));
        // A 290 ms floor leaves 10 ms of timer slack, and it proves the task waited out the window
        // instead of failing early.
        QVERIFY2(clock.elapsed() >= 290, qPrintable(QString::number(clock.elapsed())));
    }

    void noWindowSendsAndGivesUp()
    {
        FakeBar bar;
        auto client = pairingClient(bar);
        // With a window of 0 the request is still sent, but the task reports a time-out.
        const auto pairing = TestTask::finish(client->pair(QStringLiteral("Quillmor for Linux"), 0));
        QCOMPARE(pairing.error, std::optional<DiderOroError>(DiderOroError::pairingTimedOut()));
        // QTRY is used because the frame may reach the bar after the task has already finished.
        QTRY_COMPARE(bar.received(Proto::actPair).size(), 1);
    }

    void barHangsUpWhilePairing()
    {
        FakeBar bar;
        // The bar drops the connection as soon as the pair frame arrives.
        bar.on(Proto::actPair, [](FakeBarConnection &peer, const QJsonObject &) { peer.close(); });
        auto client = pairingClient(bar);
        const auto pairing = TestTask::finish(client->pair(QStringLiteral("Quillmor for Linux"), 30));
        // A hang-up during pairing gives the same time-out error, not a separate one.
        QCOMPARE(pairing.error, std::optional<DiderOroError>(DiderOroError::pairingTimedOut()));
    }

    void authenticate_data()
    {
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<bool>("accepted");
        using L = QList<QByteArray>;
        // Code 200 is accepted as a number, as text or as 200.0.
        QTest::newRow("code 200") << L{R"({"act":100,"code":200})"} << true;
        QTest::newRow("code text 200") << L{R"({"act":100,"code":"200"})"} << true;
        QTest::newRow("code 200.0") << L{R"({"act":100,"code":200.0})"} << true;
        // A failing code or a missing code means refused.
        QTest::newRow("refused") << L{R"({"act":100,"code":401})"} << false;
        QTest::newRow("no code") << L{R"({"act":100})"} << false;
        // Lines with another act and lines that do not parse are skipped while the client waits
        // for act 100.
        QTest::newRow("push first") << L{R"({"act":1000000,"data":{"type":"CPU"}})", "junk", R"({"act":100,"code":200})"} << true;
        // Only the first act 100 reply decides, so a later 200 cannot overturn a 500.
        QTest::newRow("first act 100 decides") << L{R"({"act":100,"code":500})", R"({"act":100,"code":200})"} << false;
    }
    void authenticate()
    {
        QFETCH(QList<QByteArray>, replies);
        QFETCH(bool, accepted);
        FakeBar bar;
        // Each auth frame makes the bar send the row's lines in order.
        bar.on(Proto::actAuth, [replies](FakeBarConnection &peer, const QJsonObject &) {
            for (const QByteArray &line : replies)
                peer.sendLine(line);
        });
        // The client pins the bar's fingerprint, as it would after pairing.
        DiveVezClient client(FakeBar::host(), bar.identity().fingerprint, bar.port());
        QVERIFY(TestTask::finish(client.connect()).value);
        QCOMPARE(TestTask::finish(client.authenticate(QStringLiteral("tok"))).value, std::optional<bool>(accepted));
    }

    void tokenCheckAgainstTheBarsOwnRule()
    {
        WireLogCapture wire;
        FakeBar bar;
        // The bar checks the token itself, so acceptance depends on its own comparison, not a
        // scripted reply.
        bar.setToken(QStringLiteral("right-token"));
        DiveVezClient client(FakeBar::host(), bar.identity().fingerprint, bar.port());
        QVERIFY(TestTask::finish(client.connect()).value);
        // After a refused token the same connection can still sign in with the right one.
        QCOMPARE(TestTask::finish(client.authenticate(QStringLiteral("wrong-token"))).value, std::optional<bool>(false));
        QCOMPARE(TestTask::finish(client.authenticate(QStringLiteral("right-token"))).value, std::optional<bool>(true));
        // The first auth frame sends the token as a bare string in data.
        QCOMPARE(bar.received(Proto::actAuth).first().value("data").toString(), QStringLiteral("wrong-token"));
        // The token never reaches the log.
        const QStringList sent = wire.lines(">>");
        QCOMPARE(sent.size(), 2);
        QVERIFY(!sent.join('\n').contains(QLatin1String("-token")));
        QVERIFY(sent.first().contains(QLatin1String("\"data\":\"<redacted>\"")));
    }

    void silentBarRefusesByTimeOut()
    {
        FakeBar bar;
        // The bar never answers auth, so authenticate must decide by its own time-out.
        bar.silence(Proto::actAuth);
        DiveVezClient client(FakeBar::host(), bar.identity().fingerprint, bar.port());
        QVERIFY(TestTask::finish(client.connect()).value); // with its whole 10 s: a busy machine may need them
        ScopedTimeScale fast(0.01); // the sign-in's 10 s -> 100 ms
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(TestTask::finish(client.authenticate(QStringLiteral("tok"))).value, std::optional<bool>(false));
        // 95 ms leaves slack under the scaled 100 ms and proves the client did not give up early.
        QVERIFY2(clock.elapsed() >= 95, qPrintable(QString::number(clock.elapsed())));
    }
};

QUILLMOR_TEST(PairingTest)
#include "PairingTest.moc"
