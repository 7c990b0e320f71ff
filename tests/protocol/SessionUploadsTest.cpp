/*
 * Tests DiveVezSession's HTTP uploads against FakeBarUploads, a local endpoint that records
 * requests and answers from a queue or a fixed reply. A PairedBar fakes the control channel
 * alongside it. postUpload sends one multipart package and reports whether the reply accepted it,
 * while upload wraps it with retries and provisioning steered by UploadReply::classify.
 * uploadScreenZip and uploadPageAsset post zip archives to a different path. The checks cover
 * byte-exact requests and escaping, acceptance rules, the last-reply diagnostic, retry timing and
 * cancellation, transport failures, reply caps, bad addresses and the screen preview command.
 */
#include "protocol/SessionFixture.h"

#include "support/FakeBarUploads.h"
#include "protocol/FriendlyError.h"
#include "protocol/HttpPost.h"
#include "protocol/HttpTransportError.h"
#include "protocol/LinkFixture.h"
#include "protocol/Proto.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "protocol/UploadDiag.h"
#include "foundation/Timing.h"
#include "support/WireLogCapture.h"
#include "foundation/ZipWriter.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {
using Reply = FakeBarUploads::Reply;
using UploadReply = DiveVezSession::UploadReply;
using Kind = UploadReply::Kind;

// The exact body the acceptance rows treat as accepted; any change in spacing or case is not
// accepted.
const QByteArray kAccepted = "{\"state\":200,\"msg\":\"ok\"}";
const QByteArray kHotspot = "{\"state\":500,\"msg\":\"hotspotIp is null\"}";
const QByteArray kNotFound = "{\"state\":500,\"msg\":\"module not found\"}";

// A bar's control channel and upload endpoint, with a session for both.
struct UploadBar {
    // Declared before session, so it is constructed first; session's initializer reads it.
    PairedBar paired;
    FakeBarUploads endpoint;
    DiveVezSession session;

    // The session is built from the paired session, with its upload port pointed at the fake
    // endpoint. Uploads reach endpoint, while control frames still go to paired.bar.
    UploadBar()
        : session(paired.session)
    {
        session.uploadPort = endpoint.port();
    }
};

QString boundaryOf(const FakeBarUploads::Request &request)
{
    // Matches only the whole header: multipart/form-data with a kbw- boundary made of upper-case
    // hex groups in the 8-4-4-4-12 layout.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^multipart/form-data; boundary=(kbw-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})$"))
                                              .match(QString::fromLatin1(request.headers.value("content-type")));
    // Returns an empty string when the header does not match.
    return match.captured(1);
}

// Builds the exact expected body: one part named file, with CRLF framing and the closing
// delimiter.
QByteArray multipart(const QString &boundary, const QByteArray &filename, const QByteArray &type, const QByteArray &bytes)
{
    const QByteArray b = boundary.toLatin1();
    return "--" + b + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + filename + "\"\r\nContent-Type: " + type + "\r\n\r\n"
        + bytes + "\r\n--" + b + "--\r\n";
}

QByteArray someBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(i * 7 + 3); // every byte value, CR and LF included
    return bytes;
}
} // namespace

class SessionUploadsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The serial is percent-encoded as UTF-8 in the query, leaving only characters like - _ . ~
    // unescaped. The file name keeps letters, digits, underscore and hyphen and drops everything
    // else, including the dot and tilde.
    void packageRequestIsExact_data()
    {
        QTest::addColumn<QString>("serial");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("filename");
        QTest::newRow("plain serial") << "VC0001" << QByteArray("/upload?serialNo=VC0001") << QByteArray("VC0001.tgz");
        QTest::newRow("slash, space and accent")
            << QStringLiteral("VC/1 \u00e9") << QByteArray("/upload?serialNo=VC%2F1%20%C3%A9") << QByteArray("VC1\xc3\xa9.tgz");
        QTest::newRow("a serial cannot add parameters")
            << "A&token=x#y" << QByteArray("/upload?serialNo=A%26token%3Dx%23y") << QByteArray("Atokenxy.tgz");
        QTest::newRow("quotes and line breaks stay out of the header")
            << "a\"b\r\nc_d-e.f~" << QByteArray("/upload?serialNo=a%22b%0D%0Ac_d-e.f~") << QByteArray("abc_d-ef.tgz");
    }
    void packageRequestIsExact()
    {
        QFETCH(QString, serial);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, filename);
        WireLogCapture wire;
        UploadBar bar;
        bar.endpoint.setReply(200, kAccepted);
        // 70000 bytes holding every byte value, so any re-encoding or line-break handling would
        // show in the body comparison.
        const QByteArray package = someBytes(70000);
        const auto posted = TestTask::finish(bar.session.postUpload(serial, package));
        QVERIFY2(posted.value, qPrintable(posted.errorText()));
        // An accepted post carries the reply body verbatim as its text.
        QCOMPARE(*posted.value, (DiveVezSession::PostResult{true, QString::fromUtf8(kAccepted)}));

        QCOMPARE(bar.endpoint.requests().size(), 1);
        const FakeBarUploads::Request request = bar.endpoint.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, target);
        // Decoding the query must yield exactly one serialNo item equal to the original serial, so
        // no serial can add parameters.
        QCOMPARE(QUrlQuery(QString::fromLatin1(request.target.mid(request.target.indexOf('?') + 1))).queryItems(QUrl::FullyDecoded),
                 (QList<std::pair<QString, QString>>{{"serialNo", serial}}));
        const QString boundary = boundaryOf(request);
        QVERIFY2(!boundary.isEmpty(), request.headers.value("content-type").constData());
        QCOMPARE(request.body, multipart(boundary, filename, "application/gzip", package));

        // The logged URL includes the endpoint's port and the escaped target.
        const QString url = QStringLiteral("http://127.0.0.1:%1").arg(bar.endpoint.port()) + QString::fromLatin1(target);
        // Exactly two HTTP log lines: the request with its size and kind, and the status with the
        // body.
        QCOMPARE(wire.lines("HTTP"), (QStringList{QStringLiteral("POST %1 (70000 B tgz)").arg(url),
                                                  QStringLiteral("\u2190 200 ") + QString::fromUtf8(kAccepted)}));
    }

    // Two posts of the same data must still get different boundaries.
    void everyRequestHasItsOwnBoundary()
    {
        UploadBar bar;
        TestTask::finish(bar.session.postUpload("A", "x"));
        TestTask::finish(bar.session.postUpload("A", "x"));
        QCOMPARE(bar.endpoint.requests().size(), 2);
        QVERIFY(boundaryOf(bar.endpoint.requests().at(0)) != boundaryOf(bar.endpoint.requests().at(1)));
    }

    // The rows show a literal match: status 200 and the exact text "state":200,"msg":"ok". Extra
    // fields pass, but spaces or capitals fail. Without a usable body, the text becomes "HTTP" and
    // the status.
    void acceptance_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("text");
        QTest::newRow("state and msg") << 200 << QByteArray("{\"code\":0,\"state\":200,\"msg\":\"ok\"}") << true
                                       << "{\"code\":0,\"state\":200,\"msg\":\"ok\"}";
        QTest::newRow("spaces after the colons") << 200 << QByteArray("{\"state\": 200, \"msg\": \"ok\"}") << false
                                                 << "{\"state\": 200, \"msg\": \"ok\"}";
        QTest::newRow("OK in capitals") << 200 << QByteArray("{\"state\":200,\"msg\":\"OK\"}") << false << "{\"state\":200,\"msg\":\"OK\"}";
        QTest::newRow("500 with accepting words") << 500 << kAccepted << false << QString::fromUtf8(kAccepted);
        QTest::newRow("empty 500") << 500 << QByteArray() << false << "HTTP 500";
        QTest::newRow("body not UTF-8") << 200 << QByteArray("\xff\xfe{\"state\":200,\"msg\":\"ok\"}") << false << "HTTP 200";
    }
    void acceptance()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        QFETCH(QString, text);
        UploadBar bar;
        bar.endpoint.setReply(status, body);
        const auto posted = TestTask::finish(bar.session.postUpload("VC1", "package"));
        QCOMPARE(posted.value, std::optional<DiveVezSession::PostResult>({accepted, text}));
        // classify reports accepted exactly when the flag passed in is true, whatever the text.
        QCOMPARE(UploadReply::classify(accepted, text).kind == Kind::accepted, accepted);
    }

    void lastReplyIsKept()
    {
        // A fixed clock makes the time stamps in lastUploadReply predictable.
        FakeClock clock(QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)));
        UploadBar bar;
        // The second reply is a rejection whose msg holds 200 x characters.
        bar.endpoint.queueReplies({{200, kAccepted}, {500, "{\"state\":500,\"msg\":\"" + QByteArray(200, 'x') + "\"}"}});
        TestTask::finish(bar.session.postUpload("VC1", "p"));
        // An accepted post is summarised as "accepted" followed by the time.
        QCOMPARE(bar.session.lastUploadReply(), QStringLiteral("accepted (09:26:53)"));
        // UploadDiag records the clock time of the latest package post.
        QCOMPARE(UploadDiag::shared().at(), std::optional<QDateTime>(clock.now()));
        clock.advance(5);
        TestTask::finish(bar.session.postUpload("VC1", "p"));
        // The long rejection is shortened: only 100 of its x characters remain, with no closing
        // quote or brace, and then the time.
        QCOMPARE(bar.session.lastUploadReply(), "{\"state\":500,\"msg\":\"" + QString(100, QLatin1Char('x')) + " (09:26:58)");
        QCOMPARE(UploadDiag::shared().at(), std::optional<QDateTime>(clock.now()));

        // Asset archives leave it alone.
        clock.advance(5);
        TestTask::finish(bar.session.uploadScreenZip("zip", "quillmor", false));
        // The recorded time is still the one from 5 s before, so the archive upload did not touch
        // it.
        QCOMPARE(UploadDiag::shared().at(), std::optional<QDateTime>(clock.now().addSecs(-5)));
    }

    // The rows set the rules. A bare state -1 means the launcher is exhausted, but with a msg of
    // module not found it becomes not found. A hotspotIp mention outranks module not found. Only
    // "reply error:" followed directly by a lone 2 or 4 means the cube is offline, with that
    // number kept. Everything else is other, and keeps its text.
    void replyClasses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<UploadReply>("reply");
        QTest::newRow("bare state -1") << "{\"state\":-1}" << UploadReply{Kind::launcherExhausted, 0, {}};
        QTest::newRow("state -1 with msg") << "{\"state\":-1,\"msg\":\"module not found\"}" << UploadReply{Kind::moduleNotFound, 0, {}};
        QTest::newRow("hotspot wins over not found") << "hotspotIp missing; module not found" << UploadReply{Kind::hotspotNoIp, 0, {}};
        QTest::newRow("not found") << "module not found" << UploadReply{Kind::moduleNotFound, 0, {}};
        QTest::newRow("offline") << "module offline" << UploadReply{Kind::moduleOffline, 0, {}};
        QTest::newRow("reply error 2") << "reply error:2" << UploadReply{Kind::cubeOffline, 2, {}};
        QTest::newRow("reply error 4 and more") << "x reply error:4 (wifi)" << UploadReply{Kind::cubeOffline, 4, {}};
        QTest::newRow("reply error with a space") << "reply error: 2" << UploadReply{Kind::other, 0, "reply error: 2"};
        QTest::newRow("reply error 3") << "reply error:3" << UploadReply{Kind::other, 0, "reply error:3"};
        QTest::newRow("reply error 22") << "reply error:22" << UploadReply{Kind::other, 0, "reply error:22"};
        QTest::newRow("anything else") << "HTTP 500" << UploadReply{Kind::other, 0, "HTTP 500"};
    }
    void replyClasses()
    {
        QFETCH(QString, text);
        QFETCH(UploadReply, reply);
        QCOMPARE(UploadReply::classify(false, text), reply);
        QCOMPARE(UploadReply::classify(true, text).kind, Kind::accepted);
    }

    // Each row queues the endpoint's replies and states how many requests upload makes and whether
    // it provisions. It also gives the rejection text (empty when accepted) and the upload: log
    // lines expected in order.
    void retries_data()
    {
        QTest::addColumn<QList<Reply>>("replies");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("provisions");
        QTest::addColumn<QString>("rejection"); // empty: accepted
        QTest::addColumn<QStringList>("logged");
        const QString hotspotRetry = QStringLiteral("upload: module link not ready (hotspot has no IP) \u2014 retry %1/3 in 6 s");
        const QString provisioning = QStringLiteral("upload: module not registered \u2014 provisioning then retrying");

        QTest::newRow("accepted at once") << QList<Reply>{{200, kAccepted}} << 1 << false << QString() << QStringList();
        // A hotspot reply is retried three times, so four requests in all, before being rejected.
        QTest::newRow("four hotspot replies")
            << QList<Reply>{{500, kHotspot}, {500, kHotspot}, {500, kHotspot}, {500, kHotspot}} << 4 << false << DiveVezSession::hotspotNoIpText
            << QStringList{hotspotRetry.arg(1), hotspotRetry.arg(2), hotspotRetry.arg(3)};
        QTest::newRow("hotspot, then taken") << QList<Reply>{{500, kHotspot}, {200, kAccepted}} << 2 << false << QString()
                                             << QStringList{hotspotRetry.arg(1)};
        // Hotspot retries do not stop provisioning when not found follows; a second not found
        // after provisioning rejects with its body.
        QTest::newRow("hotspot twice, then not found twice")
            << QList<Reply>{{500, kHotspot}, {500, kHotspot}, {500, kNotFound}, {500, kNotFound}} << 4 << true << QString::fromUtf8(kNotFound)
            << QStringList{hotspotRetry.arg(1), hotspotRetry.arg(2), provisioning};
        QTest::newRow("not found, provisioned, taken") << QList<Reply>{{500, kNotFound}, {200, kAccepted}} << 2 << true << QString()
                                                       << QStringList{provisioning};
        // After provisioning, a hotspot reply is not retried again.
        QTest::newRow("not found, then hotspot: no more retries")
            << QList<Reply>{{500, kNotFound}, {500, kHotspot}} << 2 << true << DiveVezSession::hotspotNoIpText << QStringList{provisioning};
        QTest::newRow("launcher out of slots")
            << QList<Reply>{{200, "{\"state\":-1}"}} << 1 << false << DiveVezSession::launcherExhaustedText
            << QStringList{QStringLiteral("upload: bare state:-1 \u2014 the launcher is out of upload slots (network-callback leak); it needs a restart")};
        QTest::newRow("module offline") << QList<Reply>{{500, "module offline"}} << 1 << false << DiveVezSession::moduleOfflineText
                                        << QStringList{QStringLiteral("upload: the launcher reports the module offline")};
        QTest::newRow("cube off Wi-Fi") << QList<Reply>{{500, "reply error:4"}} << 1 << false << QStringLiteral("reply error:4")
                                        << QStringList{QStringLiteral("upload: cube is off Wi-Fi (reply error:4) \u2014 not retrying")};
        QTest::newRow("anything else") << QList<Reply>{{500, ""}} << 1 << false << QStringLiteral("HTTP 500") << QStringList();
    }
    void retries()
    {
        QFETCH(QList<Reply>, replies);
        QFETCH(int, requests);
        QFETCH(bool, provisions);
        QFETCH(QString, rejection);
        QFETCH(QStringList, logged);
        // 6 s between hotspot retries -> 300 ms; the bar's own 10-s time-outs for the
        // provisioning keep half a second for a busy machine.
        ScopedTimeScale fast(0.05);
        WireLogCapture wire;
        UploadBar bar;
        bar.endpoint.queueReplies(replies);
        // Any request beyond the queued replies gets this reply, which would show up as an extra
        // request or a different rejection text.
        bar.endpoint.setReply(200, "{\"state\":500,\"msg\":\"too many requests\"}");
        QElapsedTimer clock;
        clock.start();
        // upload yields true when accepted; otherwise it fails with uploadRejected carrying the
        // rejection text.
        const auto uploaded = TestTask::finish(bar.session.upload("VC1", "package"));
        const qint64 elapsed = clock.elapsed();

        QCOMPARE(bar.endpoint.requests().size(), requests);
        QCOMPARE(bar.paired.bar.received(Proto::actModuleStartDiscovery).size(), provisions ? 4 : 0); // a scan of 14 s: two passes
        QCOMPARE(uploaded.errorText(), rejection.isEmpty() ? QString() : DiderOroError::uploadRejected(rejection).message());
        QCOMPARE(uploaded.value, rejection.isEmpty() ? std::optional<bool>(true) : std::nullopt);
        // Only log lines starting with "upload: " are compared, in the order written.
        QCOMPARE(wire.lines("--").filter(QRegularExpression(QStringLiteral("^upload: "))), logged);
        // The lower bound shows the three hotspot waits really take place rather than being
        // skipped.
        if (QTest::currentDataTag() == QByteArray("four hotspot replies")) // three waits of 6 s
            QVERIFY2(elapsed >= Timing::msecs(17), qPrintable(QString::number(elapsed)));
    }

    // Without a time scale the retry wait is six real seconds. Cancelling inside it must end the
    // upload within 3 s with CancelledError and no second request.
    void cancelDuringARetryWait()
    {
        WireLogCapture wire;
        UploadBar bar;
        bar.endpoint.setReply(500, kHotspot);
        CancelToken cancel;
        // start runs the upload without waiting for it, so cancel can be called mid-flight.
        const auto uploading = TestTask::start(bar.session.upload("VC1", "package", cancel));
        QTRY_COMPARE(wire.lines("--").size(), 1); // in the first wait of six real seconds
        QElapsedTimer clock;
        clock.start();
        cancel.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(uploading->done, 5000);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed()))); // the wait's end is 6 s away
        QVERIFY(uploading->threw<CancelledError>());
        QCOMPARE(bar.endpoint.requests().size(), 1);
    }

    // With nobody listening or with a silent endpoint, postUpload throws HttpTransportError
    // carrying Qt's network error code and a FriendlyError sentence. It leaves UploadDiag's last
    // reply unchanged and logs only the request.
    void noHttpReply_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("nobody listening") << "refused" << int(QNetworkReply::ConnectionRefusedError)
                                          << "Could not reach the bar at its last address. Is it on and on the same Wi-Fi?";
        QTest::newRow("endpoint never answers") << "silent" << int(QNetworkReply::TimeoutError)
                                                << "The bar did not answer in time. Is it on the same Wi-Fi?";
    }
    void noHttpReply()
    {
        QFETCH(QString, scenario);
        QFETCH(int, code);
        QFETCH(QString, sentence);
        ScopedTimeScale fast(0.01); // 60 s -> 600 ms
        WireLogCapture wire;
        UploadBar bar;
        if (scenario == "refused")
            bar.session.uploadPort = closedPort();
        // Applies in both rows; in the refused row the session's closed port means this endpoint
        // is never reached.
        bar.endpoint.setSilent(true);
        UploadDiag::shared().setLast(QStringLiteral("before"));

        const auto posted = TestTask::finish(bar.session.postUpload("VC1", "package"));
        QVERIFY(posted.threw<HttpTransportError>());
        // Rethrows the stored exception to read its code and friendly text.
        try {
            std::rethrow_exception(posted.otherError);
        } catch (const HttpTransportError &error) {
            QCOMPARE(int(error.code()), code);
            QCOMPARE(FriendlyError::text(error), sentence);
        }
        QCOMPARE(UploadDiag::shared().last(), QStringLiteral("before"));
        QCOMPARE(wire.lines("HTTP").size(), 1); // the request, no reply line

        // uploadOnce turns the transport failure into a non-accepted result, while upload passes
        // the exception on.
        QCOMPARE(TestTask::finish(bar.session.uploadOnce("VC1", "package")).value,
                 std::optional<DiveVezSession::PostResult>({false, QStringLiteral("no HTTP reply")}));
        QVERIFY(TestTask::finish(bar.session.upload("VC1", "package")).threw<HttpTransportError>());
    }

    void replyBodyIsCapped()
    {
        UploadBar bar;
        // A body three times the cap is cut to exactly maxReplyBytes of text.
        bar.endpoint.setReply(200, QByteArray(3 * HttpPost::maxReplyBytes, 'x'));
        const auto posted = TestTask::finish(bar.session.postUpload("VC1", "package"));
        QVERIFY(posted.value);
        QCOMPARE(posted.value->text.size(), HttpPost::maxReplyBytes);
        QVERIFY(!posted.value->accepted);
    }

    // Hosts that are empty or would add a path, user or space must be refused before any request
    // is made.
    void badAddress_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::newRow("empty") << "";
        QTest::newRow("a path in the address") << "127.0.0.1/evil?x=";
        QTest::newRow("a user in the address") << "me@127.0.0.1";
        QTest::newRow("a space") << "127.0.0 .1";
    }
    void badAddress()
    {
        QFETCH(QString, ip);
        UploadBar bar;
        bar.session.ip = ip;
        // Both the package post and the archive post fail with the same protocol error.
        QCOMPARE(TestTask::finish(bar.session.postUpload("VC1", "p")).error, DiderOroError::protocolError("bad upload URL"));
        QCOMPARE(TestTask::finish(bar.session.uploadOnce("VC1", "p")).value,
                 std::optional<DiveVezSession::PostResult>({false, QStringLiteral("no HTTP reply")}));
        QCOMPARE(TestTask::finish(bar.session.uploadScreenZip("z", "d", true)).error, DiderOroError::protocolError("bad upload URL"));
        // No row sends anything to the endpoint.
        QCOMPARE(bar.endpoint.requests().size(), 0);
    }

    // Archives go to /upload/zip with subDir percent-encoded and an isFull flag, as a part named
    // assets.zip. For archives the rows show acceptance follows the status: an empty 200 is
    // accepted, and a 500 with the package's accepting body is not.
    void assetArchiveRequestIsExact()
    {
        WireLogCapture wire;
        UploadBar bar;
        bar.endpoint.setReply(200, QByteArray());
        const QByteArray zip = someBytes(5000);
        const auto posted = TestTask::finish(bar.session.uploadScreenZip(zip, QStringLiteral("my pages/x&y=1"), true));
        QCOMPARE(posted.value, std::optional<DiveVezSession::PostResult>({true, QStringLiteral("HTTP 200")}));
        const FakeBarUploads::Request request = bar.endpoint.requests().first();
        QCOMPARE(request.target, QByteArray("/upload/zip?subDir=my%20pages%2Fx%26y%3D1&isFull=true"));
        QCOMPARE(request.body, multipart(boundaryOf(request), "assets.zip", "application/zip", zip));
        QCOMPARE(wire.lines("HTTP").first(),
                 QStringLiteral("POST http://127.0.0.1:%1/upload/zip?subDir=my%20pages%2Fx%26y%3D1&isFull=true (5000 B zip)").arg(bar.endpoint.port()));

        bar.endpoint.setReply(500, QByteArray("{\"state\":200,\"msg\":\"ok\"}"));
        QCOMPARE(TestTask::finish(bar.session.uploadScreenZip(zip, "d", false)).value,
                 std::optional<DiveVezSession::PostResult>({false, QString::fromUtf8(kAccepted)}));
        QVERIFY(bar.endpoint.requests().last().target.endsWith("&isFull=false"));
    }

    // A single page asset is zipped under its own name and posted to the quillmor folder with
    // isFull=false.
    void pageAssetGoesIntoItsFolder()
    {
        UploadBar bar;
        const QByteArray png = someBytes(300);
        QVERIFY(TestTask::finish(bar.session.uploadPageAsset(png, QStringLiteral("cover.png"))).value);
        const FakeBarUploads::Request request = bar.endpoint.requests().first();
        QCOMPARE(request.target, QByteArray("/upload/zip?subDir=quillmor&isFull=false"));
        const QByteArray zip = *ZipWriter::archive({{QStringLiteral("cover.png"), png}});
        // The archive differs only in its time stamps, which are taken as it is written.
        QCOMPARE(request.body.size(), multipart(boundaryOf(request), "assets.zip", "application/zip", zip).size());
        QVERIFY(request.body.contains("cover.png"));
        QVERIFY(request.body.contains(png));

        // Unlike uploadScreenZip, a refusal here becomes an uploadRejected error carrying the
        // reply body.
        bar.endpoint.setReply(413, "too large");
        QCOMPARE(TestTask::finish(bar.session.uploadPageAsset(png, QStringLiteral("cover.png"))).error,
                 DiderOroError::uploadRejected("too large"));
    }

    // Preview sends act 30742 with IMAGE or VIDEO by isVideo. Only http and https URLs, in any
    // case, are allowed. Without a reply it returns a fixed sent message; a refused URL opens no
    // connection and sends no frame.
    void previewScreen_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("isVideo");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("picture, acknowledged") << "http://127.0.0.1/a.png" << false << QByteArray("{\"id\":\"$ID\",\"code\":200}")
                                               << "{\"id\":\"$ID\",\"code\":200}" << QString()
                                               << QByteArray("{\"act\":30742,\"data\":{\"mediaType\":\"IMAGE\",\"url\":\"http:\\/\\/127.0.0.1\\/a.png\"},\"id\":\"ID\"}");
        QTest::newRow("video in capitals, not acknowledged")
            << "HTTPS://Example.org/V.mp4" << true << QByteArray() << "sent (the DiveVez does not acknowledge 30742; watch the screen)"
            << QString() << QByteArray("{\"act\":30742,\"data\":{\"mediaType\":\"VIDEO\",\"url\":\"HTTPS:\\/\\/Example.org\\/V.mp4\"},\"id\":\"ID\"}");
        QTest::newRow("another scheme") << "file:///etc/passwd" << false << QByteArray() << QString()
                                        << "Protocol error: preview url must be http(s): the DiveVez fetches it over HTTP" << QByteArray();
        QTest::newRow("no scheme") << "example.org/a.png" << false << QByteArray() << QString()
                                   << "Protocol error: preview url must be http(s): the DiveVez fetches it over HTTP" << QByteArray();
    }
    void previewScreen()
    {
        QFETCH(QString, url);
        QFETCH(bool, isVideo);
        QFETCH(QByteArray, reply);
        QFETCH(QString, result);
        QFETCH(QString, error);
        QFETCH(QByteArray, frame);
        // Shortens the wait in the row where the bar never acknowledges.
        ScopedTimeScale fast(0.2);
        PairedBar paired;
        paired.reply(Proto::actPreviewScreensaver, reply);
        const auto previewed = TestTask::finish(paired.session.previewScreen(url, isVideo));
        QCOMPARE(previewed.errorText(), error);
        if (error.isEmpty())
            QCOMPARE(previewed.value, std::optional<QString>(withId(result, paired.lastId(Proto::actPreviewScreensaver))));
        else
            QCOMPARE(paired.bar.connectionCount(), 0);
        QCOMPARE(paired.sentFrame(Proto::actPreviewScreensaver), frame);
        // Every connection opened for the preview must be closed afterwards.
        QTRY_VERIFY(paired.allClosed());
    }
};

QUILLMOR_TEST(SessionUploadsTest)
#include "SessionUploadsTest.moc"
