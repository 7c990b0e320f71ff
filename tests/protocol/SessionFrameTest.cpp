#include "protocol/SessionFixture.h"

#include "protocol/LinkFixture.h"
#include "protocol/Proto.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QElapsedTimer>

namespace {
using TokenCheck = DiveVezSession::TokenCheck;
constexpr qint64 kAct = 30600;
} // namespace

class SessionFrameTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checkToken_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("digestSeen");
        QTest::addColumn<bool>("mismatch");
        QTest::newRow("accepted") << "accepted" << true << true << false;
        QTest::newRow("revoked token") << "revoked" << false << true << false;
        QTest::newRow("another certificate") << "wrong pin" << false << true << true;
        QTest::newRow("nobody listening") << "unreachable" << false << false << false;
        QTest::newRow("bar that never answers the token") << "silent" << false << true << false;
    }
    void checkToken()
    {
        QFETCH(QString, scenario);
        QFETCH(bool, accepted);
        QFETCH(bool, digestSeen);
        QFETCH(bool, mismatch);
        // A 6 s check -> 1.5 s: the handshake and the answer of a bar on another thread fit
        // in it on a busy machine; the silent bar's check still ends far before 10 s.
        ScopedTimeScale fast(0.25);
        PairedBar paired;
        DiveVezSession session = paired.session;
        if (scenario == "revoked")
            paired.bar.setToken(QStringLiteral("another"));
        if (scenario == "wrong pin")
            session.certPin = TestCertificates::barB().fingerprint;
        if (scenario == "unreachable")
            session.port = closedPort();
        if (scenario == "silent")
            paired.bar.silence(Proto::actAuth);

        QElapsedTimer clock;
        clock.start();
        const auto check = TestTask::finish(session.checkToken(6));
        QVERIFY(check.value);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        const std::optional<QString> digest = digestSeen ? std::optional<QString>(paired.bar.identity().fingerprint) : std::nullopt;
        QCOMPARE(*check.value, (TokenCheck{accepted, digest, mismatch}));
        if (scenario == "wrong pin")
            QCOMPARE(paired.bar.received(Proto::actAuth).size(), 0);
        QTRY_VERIFY(paired.allClosed());
    }

    void rawRequestReturnsTheReplyLine()
    {
        PairedBar paired;
        paired.reply(kAct, "{\"act\":30600,\"id\":\"$ID\",\"code\":200,\"data\":{\"x\":\"\u00e9\"}}");
        const auto text = TestTask::finish(paired.session.rawRequest(kAct, {{"type", 0}, {"packageName", "a/b"}}, 5));
        QVERIFY2(text.value, qPrintable(text.errorText()));
        QCOMPARE(*text.value, withId(QStringLiteral("{\"act\":30600,\"id\":\"$ID\",\"code\":200,\"data\":{\"x\":\"\u00e9\"}}"),
                                      paired.lastId(kAct)));
        QCOMPARE(paired.sentFrame(kAct), QByteArray("{\"act\":30600,\"data\":{\"packageName\":\"a\\/b\",\"type\":0},\"id\":\"ID\"}"));
        QCOMPARE(paired.bar.received(Proto::actAuth).first().value("data").toString(), paired.bar.token());
        QTRY_VERIFY(paired.allClosed());
    }

    void rawRequestWithoutReply()
    {
        ScopedTimeScale fast(0.05);
        PairedBar paired;
        paired.bar.silence(kAct);
        const auto text = TestTask::finish(paired.session.rawRequest(kAct, {}, 15));
        QCOMPARE(text.value, std::optional<QString>(QStringLiteral("<no reply to act 30600>")));
        QTRY_VERIFY(paired.allClosed());
    }

    void revokedTokenFailsBeforeTheRequest()
    {
        PairedBar paired;
        paired.bar.setToken(QStringLiteral("another"));
        const auto text = TestTask::finish(paired.session.rawRequest(kAct, {}, 5));
        QCOMPARE(text.error, DiderOroError::authRejected());
        QCOMPARE(paired.bar.received(kAct).size(), 0);
        QTRY_VERIFY(paired.allClosed());
    }

    void connectErrorsPassUnchanged()
    {
        PairedBar paired;
        DiveVezSession session = paired.session;
        session.certPin = TestCertificates::barB().fingerprint;
        const auto text = TestTask::finish(session.rawRequest(kAct, {}, 5));
        QCOMPARE(text.error, DiderOroError::certPinMismatch(paired.bar.identity().fingerprint, TestCertificates::barB().fingerprint));
        QCOMPARE(paired.bar.received(Proto::actAuth).size(), 0);
    }

    void replyCode_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<qint64>>("code");
        QTest::newRow("integer") << QByteArray("{\"code\":200}") << std::optional<qint64>(200);
        QTest::newRow("whole double") << QByteArray("{\"code\":200.0}") << std::optional<qint64>(200);
        QTest::newRow("fraction cut") << QByteArray("{\"code\":404.9}") << std::optional<qint64>(404);
        QTest::newRow("text") << QByteArray("{\"code\":\"200\"}") << std::optional<qint64>();
        QTest::newRow("null") << QByteArray("{\"code\":null}") << std::optional<qint64>();
        QTest::newRow("missing") << QByteArray("{}") << std::optional<qint64>();
        QTest::newRow("huge") << QByteArray("{\"code\":1e300}") << std::optional<qint64>();
    }
    void replyCode()
    {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<qint64>, code);
        QCOMPARE(DiveVezSession::code(QJsonDocument::fromJson(reply).object()), code);
    }
};

QUILLMOR_TEST(SessionFrameTest)
#include "SessionFrameTest.moc"
