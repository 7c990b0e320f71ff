/*
 * Checks that FakeBarUploads, a local HTTP endpoint, records a multipart upload whole and answers
 * it with the reply set on it beforehand. The test builds a form-data POST with one gzip part of
 * 300,000 bytes and sends it to the endpoint's port through a QNetworkAccessManager. It waits for
 * the reply, checks it, and then inspects the single recorded request's method, target, headers
 * and body.
 */
#include "support/FakeBarUploads.h"
#include "support/TestMain.h"

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

// The upload endpoint later tests rely on: a multipart POST arrives whole and is answered.
class FakeBarUploadsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void recordsAndAnswersAnUpload()
    {
        FakeBarUploads endpoint;
        endpoint.setReply(200, "{\"code\":200,\"msg\":\"ok\"}");
        // A large body of 300,000 bytes; the check at the end must find all of it inside the
        // recorded multipart body.
        const QByteArray package(300000, 'p');

        QNetworkAccessManager network;
        auto *multipart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
        QHttpPart file;
        file.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/gzip"));
        file.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"file\"; filename=\"cube.tar.gz\""));
        file.setBody(package);
        multipart->append(file);
        QUrl url(QStringLiteral("http://127.0.0.1/upload"));
        url.setPort(endpoint.port());
        url.setQuery(QStringLiteral("serialNo=VC123"));
        QNetworkReply *reply = network.post(QNetworkRequest(url), multipart);
        // The multipart must outlive the POST that reads from it; once the reply owns it, the
        // delete below frees both.
        multipart->setParent(reply);

        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("{\"code\":200,\"msg\":\"ok\"}"));
        delete reply;

        QCOMPARE(endpoint.requests().size(), 1);
        const FakeBarUploads::Request request = endpoint.requests().first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/upload?serialNo=VC123"));
        // Qt picks the boundary, so only the header's start is compared; the header is looked up
        // under its lower-case name.
        QVERIFY(request.headers.value("content-type").startsWith("multipart/form-data; boundary="));
        QVERIFY(request.body.contains(package));
        QVERIFY(request.body.contains("filename=\"cube.tar.gz\""));
    }
};

QUILLMOR_TEST(FakeBarUploadsTest)
#include "FakeBarUploadsTest.moc"
