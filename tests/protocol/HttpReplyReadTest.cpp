#include "protocol/HttpReplyRead.h"
#include "support/LoopbackHttpStub.h"
#include "support/StreamingHttpServer.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QThread>

#include <memory>
#include <vector>

namespace {
// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
qint64 statusKiB(const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Sets the peak resident size back to the present one.
bool resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

enum class Ask { get, customVerb, redirectQtFollows, redirectCallerAllows };
} // namespace

Q_DECLARE_METATYPE(Ask)

// The one reader of every HTTP reply, against a server that streams more than anyone reads.
class HttpReplyReadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The time-out is the longest silence and the stretch over which an answer must keep its
    // pace, never a bound on the whole answer: a silence or a trickle ends with the time-out's
    // sentence, while a slow answer that keeps coming is read whole, long past the time-out.
    void paceOfAnAnswer_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("atLeastMs"); // real time the read must last at least
        const QByteArray large(1536 * 1024, 'p');

        LoopbackHttpStub::Answer silent{200, "text/plain", "late", true, {}};
        QTest::newRow("silence") << silent << false << 0;
        LoopbackHttpStub::Answer drip{200, "text/plain", QByteArray(1000, 'd'), false, {}};
        drip.trickle = 1;
        drip.trickleMs = 10;
        QTest::newRow("one byte at a time") << drip << false << 0;
        // 16 KiB every 20 ms is sixteen times the floor of a 400 ms stretch (room for a busy
        // machine), for about two seconds: five time-outs long.
        LoopbackHttpStub::Answer steady{200, "text/plain", large, false, {}};
        steady.trickle = 16 * 1024;
        steady.trickleMs = 20;
        QTest::newRow("steady and slow past the time-out") << steady << true << 1000;
        QTest::newRow("fast") << LoopbackHttpStub::Answer{200, "text/plain", large, false, {}} << true << 0;
    }
    void paceOfAnAnswer()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(bool, whole);
        QFETCH(int, atLeastMs);
        constexpr double timeout = 20; // 400 ms here, with a floor of 20 KiB in each stretch
        const ScopedTimeScale scale(0.02);
        LoopbackHttpStub stub;
        stub.route(QStringLiteral("/answer"), answer);
        QNetworkAccessManager manager;
        const std::unique_ptr<QNetworkReply> reply(manager.get(HttpReplyRead::request(stub.url(QStringLiteral("/answer")), timeout)));
        QElapsedTimer clock;
        clock.start();
        const auto read = TestTask::finish(HttpReplyRead::read(reply.get(), 4 * 1024 * 1024, timeout), 30000);
        QVERIFY(read.done);
        if (whole) {
            QVERIFY(read.value);
            QCOMPARE(read.value->status, 200);
            QCOMPARE(read.value->bytes, answer.body);
            QVERIFY2(clock.elapsed() >= atLeastMs, qPrintable(QString::number(clock.elapsed())));
            return;
        }
        QVERIFY(read.threw<HttpTransportError>());
        // Ten seconds of drip end within a few stretches of the time-out.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        try {
            std::rethrow_exception(read.otherError);
        } catch (const HttpTransportError &error) {
            QCOMPARE(error.code(), QNetworkReply::TimeoutError);
            QCOMPARE(error.text(), QStringLiteral("The request timed out after 20 seconds."));
        }
    }

    // Hostile answers far past their caps, all at once, while the reading thread is busy:
    // each reply holds about its read buffer, so memory grows by the caps, not the answers.
    // Every way an exchange starts counts: Qt starts a get() at once, an exchange with a
    // body and every redirect it follows later.
    void floodsHoldOnlyTheirCaps_data()
    {
        QTest::addColumn<Ask>("ask");
        QTest::newRow("get") << Ask::get;
        QTest::newRow("custom verb") << Ask::customVerb;
        QTest::newRow("redirect Qt follows") << Ask::redirectQtFollows;
        QTest::newRow("redirect the caller allows") << Ask::redirectCallerAllows;
    }
    void floodsHoldOnlyTheirCaps()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("Under AddressSanitizer freed memory stays resident for a while.");
#endif
        QFETCH(Ask, ask);
        // As many as Qt opens connections to one host, so all stream at once.
        constexpr int floods = 6;
        constexpr qsizetype cap = 1024 * 1024;
        StreamingHttpServer server(qint64(32) * 1024 * 1024);
        QNetworkAccessManager manager;
        if (!resetPeak())
            QSKIP("The peak resident size cannot be reset here.");
        const qint64 before = statusKiB("VmRSS:");

        std::vector<std::unique_ptr<QNetworkReply>> replies;
        std::vector<std::shared_ptr<TestTask::Outcome<HttpReplyRead::Body>>> reads;
        for (int i = 0; i < floods; ++i) {
            const bool moved = ask == Ask::redirectQtFollows || ask == Ask::redirectCallerAllows;
            QNetworkRequest request = HttpReplyRead::request(server.url(moved ? QStringLiteral("/moved") : QStringLiteral("/flood")), 30);
            if (ask == Ask::redirectCallerAllows)
                request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
            QNetworkReply *reply = ask == Ask::customVerb ? manager.sendCustomRequest(request, "GET", QByteArray()) : manager.get(request);
            if (ask == Ask::redirectCallerAllows)
                connect(reply, &QNetworkReply::redirected, reply, [reply] { Q_EMIT reply->redirectAllowed(); });
            replies.emplace_back(reply);
            reads.push_back(TestTask::start(HttpReplyRead::read(reply, cap, 30)));
        }
        QTRY_COMPARE_WITH_TIMEOUT(server.bodiesStarted(), floods, 10000);
        // Busy as a program is while it draws: the server goes on sending meanwhile.
        QThread::msleep(300);
        for (const auto &read : reads) {
            QTRY_VERIFY_WITH_TIMEOUT(read->done, 20000);
            QVERIFY(read->value);
            QVERIFY(read->value->capped);
            QCOMPARE(read->value->bytes.size(), cap);
        }
        const qint64 grownKiB = statusKiB("VmHWM:") - before;
        qInfo("peak grew by %lld KiB", grownKiB);
        // Each reply: its cap, and the read buffer on either side of the threads, twice over.
        const qint64 boundKiB = (floods * (cap + 3 * HttpReplyRead::readBufferBytes)) / 1024 + 8 * 1024;
        QVERIFY2(grownKiB < boundKiB, qPrintable(QStringLiteral("the peak resident size grew by %1 KiB").arg(grownKiB)));
    }
};

QUILLMOR_TEST(HttpReplyReadTest)
#include "HttpReplyReadTest.moc"
