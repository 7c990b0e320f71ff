// Uploads to the bar's launcher over plain HTTP, their retries, and the screen preview.
#include "protocol/DiveVezSession.h"

#include "foundation/CancellableSleep.h"
#include "foundation/TextCut.h"
#include "foundation/TextFiles.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"
#include "foundation/ZipWriter.h"
#include "protocol/HttpPost.h"
#include "protocol/SessionConnection.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringView>
#include <QUuid>

namespace {
// The preview waits only briefly because a missing reply is treated as normal for that request.
constexpr double kPreviewTimeout = 1.5;
// Characters of a reply shown in the log and kept in the upload summary.
constexpr qsizetype kLoggedReply = 200;
constexpr qsizetype kSummarisedReply = 120;

// Multipart framing uses CRLF line ends throughout.
const QByteArray kCrLf = QByteArrayLiteral("\r\n");

QByteArray newBoundary()
{
    // A fresh random UUID is used for every post, which makes a clash between the boundary and the
    // uploaded bytes unlikely.
    return "kbw-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
}

// The serial as a file name: letters, numbers (of any script), "-" and "_" only, so
// nothing of it can break out of the quoted header value.
QString fileStem(const QString &serial)
{
    QString stem;
    // Marks are kept alongside letters and numbers, so combining accents survive. "AB:12/3"
    // becomes "AB123", and a serial with nothing allowed in it yields a bare ".tgz".
    for (const char32_t c : serial.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c) || c == U'-' || c == U'_')
            stem.append(QString::fromUcs4(&c, 1));
    }
    return stem;
}

QByteArray multipartBody(const QByteArray &boundary, const QString &filename, const QByteArray &contentType, const QByteArray &bytes)
{
    QByteArray body;
    // The 256 extra bytes leave room for the boundary lines and headers around the file bytes.
    body.reserve(bytes.size() + 256);
    body += "--" + boundary + kCrLf;
    body += "Content-Disposition: form-data; name=\"file\"; filename=\"" + filename.toUtf8() + '"' + kCrLf;
    body += "Content-Type: " + contentType + kCrLf + kCrLf;
    body += bytes;
    body += kCrLf + "--" + boundary + "--" + kCrLf;
    return body;
}

// The address on the bar's upload port. Query values come percent-encoded, every
// character but the unreserved ones, so a value from the bar cannot add parameters.
QUrl uploadUrl(const DiveVezSession &session, const QString &pathAndQuery)
{
    // StrictMode parsing, followed by comparing the parsed host with session.ip, refuses an ip
    // string that holds a path, "@" or a port, because any of these changes the parsed host or
    // adds user info.
    const QUrl url(QStringLiteral("http://") + session.ip + QLatin1Char(':') + QString::number(session.uploadPort) + pathAndQuery,
                   QUrl::StrictMode);
    // The address must name the host alone, never a path or a user of its own.
    if (session.ip.isEmpty() || !url.isValid() || url.host().compare(session.ip, Qt::CaseInsensitive) != 0 || !url.userInfo().isEmpty())
        throw DiderOroError::protocolError(QStringLiteral("bad upload URL"));
    return url;
}

QString queryValue(const QString &value)
{
    // toPercentEncoding escapes everything except unreserved characters by default, so "a&b=c"
    // becomes "a%26b%3Dc".
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The time of day as people here write it, without date or zone.
QString timeOfDay()
{
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // Qt's "t" stands for the time zone. Leading or trailing runs of it are removed together with
    // the spaces next to them, so "h:mm:ss AP t" becomes "h:mm:ss AP".
    format.remove(QRegularExpression(QStringLiteral("^t+\\s*|\\s*t+$")));
    return QLocale().toString(Timing::now().time(), format);
}

struct Posted {
    int status = 0;
    QString text; // the body as UTF-8; empty when it is not
};

QCoro::Task<Posted> post(QUrl url, QByteArray contentType, QByteArray bytes, QString filename, QString kind)
{
    const QByteArray boundary = newBoundary();
    const QByteArray body = multipartBody(boundary, filename, contentType, bytes);
    // Each request is logged before it is sent and its reply after, with the reply cut to
    // kLoggedReply characters.
    WireLog::shared().http(QStringLiteral("POST %1 (%2 B %3)").arg(QString::fromLatin1(url.toEncoded()), QString::number(bytes.size()), kind));
    auto sending = HttpPost::send(url, "multipart/form-data; boundary=" + boundary, body, DiveVezSession::uploadTimeout);
    const HttpPost::Reply reply = co_await std::move(sending);
    Posted posted{reply.status, TextFiles::strictUtf8(reply.body).value_or(QString())};
    WireLog::shared().http(QStringLiteral("\u2190 %1 %2").arg(posted.status).arg(TextCut::first(posted.text, kLoggedReply)));
    co_return posted;
}

QString textOrStatus(const Posted &posted)
{
    // A body that is empty or not UTF-8 is reported by its status instead, for example "HTTP 502".
    return posted.text.isEmpty() ? QStringLiteral("HTTP %1").arg(posted.status) : posted.text;
}

bool isSuccess(int status)
{
    // Only 2xx statuses count as success, and 3xx redirects are not followed here.
    return status >= 200 && status <= 299;
}

QCoro::Task<DiveVezSession::PostResult> postUploadOn(DiveVezSession session, QString serial, QByteArray tgz)
{
    const QUrl url = uploadUrl(session, QStringLiteral("/upload?serialNo=") + queryValue(serial));
    auto posting = post(url, "application/gzip", tgz, fileStem(serial) + QStringLiteral(".tgz"), QStringLiteral("tgz"));
    const Posted posted = co_await std::move(posting);
    // Acceptance needs a 2xx status and both fragments as exact text, so a body written with
    // spaces, such as "state": 200, is not accepted.
    const bool accepted = isSuccess(posted.status) && posted.text.contains(QLatin1String("\"state\":200"))
        && posted.text.contains(QLatin1String("\"msg\":\"ok\""));
    // The outcome and the time are recorded in UploadDiag: "accepted (…)" on success, otherwise
    // the start of the reply.
    UploadDiag::shared().setLast((accepted ? QStringLiteral("accepted (") : TextCut::first(posted.text, kSummarisedReply) + QStringLiteral(" ("))
                                 + timeOfDay() + QLatin1Char(')'));
    co_return DiveVezSession::PostResult{accepted, textOrStatus(posted)};
}

QCoro::Task<DiveVezSession::PostResult> uploadOnceOn(DiveVezSession session, QString serial, QByteArray tgz)
{
    // Any std::exception is folded into an unaccepted result, including a bad upload URL, which
    // surfaces at the await because postUploadOn is a coroutine.
    try {
        auto posting = postUploadOn(std::move(session), std::move(serial), std::move(tgz));
        co_return co_await std::move(posting);
    } catch (const std::exception &) {
    }
    co_return DiveVezSession::PostResult{false, QStringLiteral("no HTTP reply")};
}

using Kind = DiveVezSession::UploadReply::Kind;

// A cancelled wait ends the whole upload.
QCoro::Task<> waitUnlessCancelled(double seconds, CancelToken cancel)
{
    auto waiting = cancellableSleep(seconds, cancel);
    const bool waited = co_await std::move(waiting);
    if (!waited)
        throw CancelledError();
}

QCoro::Task<bool> uploadOn(DiveVezSession session, QString serial, QByteArray tgz, CancelToken cancel)
{
    // The whole upload is posted again on every attempt.
    auto first = session.postUpload(serial, tgz);
    DiveVezSession::PostResult result = co_await std::move(first);
    DiveVezSession::UploadReply reply = DiveVezSession::UploadReply::classify(result.accepted, result.text);

    // The launcher's link to a freshly attached module takes a while to come up.
    for (int retry = 1; reply.kind == Kind::hotspotNoIp && retry <= DiveVezSession::hotspotRetries; ++retry) {
        WireLog::shared().event(QStringLiteral("upload: module link not ready (hotspot has no IP) \u2014 retry %1/%2 in %3 s")
                                    .arg(retry)
                                    .arg(DiveVezSession::hotspotRetries)
                                    .arg(qint64(DiveVezSession::hotspotRetryWait)));
        auto waiting = waitUnlessCancelled(DiveVezSession::hotspotRetryWait, cancel);
        co_await std::move(waiting);
        auto again = session.postUpload(serial, tgz);
        result = co_await std::move(again);
        reply = DiveVezSession::UploadReply::classify(result.accepted, result.text);
    }

    // Provisioning and the last attempt happen once, after the hotspot retries. If that last post
    // reports no hotspot IP again, there is no further retry and the upload fails.
    if (reply.kind == Kind::moduleNotFound) {
        WireLog::shared().event(QStringLiteral("upload: module not registered \u2014 provisioning then retrying"));
        try {
            // No prior endpoints are passed, so the provisioning works only from what the scan
            // hears.
            auto provisioning = session.provision(DiveVezSession::provisionRetryScan, std::nullopt);
            co_await std::move(provisioning);
        } catch (const std::exception &) {
            // The retry is made anyway.
        }
        auto waiting = waitUnlessCancelled(DiveVezSession::provisionRetryWait, cancel);
        co_await std::move(waiting);
        auto last = session.postUpload(serial, tgz);
        result = co_await std::move(last);
        reply = DiveVezSession::UploadReply::classify(result.accepted, result.text);
    }
    // Cancellation is checked after the final attempt, so a cancelled token throws even when that
    // attempt was accepted.
    if (cancel.isCancelled())
        throw CancelledError();

    // Every kind except accepted ends in uploadRejected. Module-not-found and other fall through
    // with the bar's reply text as the message.
    switch (reply.kind) {
    case Kind::accepted:
        co_return true;
    case Kind::hotspotNoIp:
        throw DiderOroError::uploadRejected(DiveVezSession::hotspotNoIpText);
    case Kind::launcherExhausted:
        WireLog::shared().event(QStringLiteral(
            "upload: bare state:-1 \u2014 the launcher is out of upload slots (network-callback leak); it needs a restart"));
        throw DiderOroError::uploadRejected(DiveVezSession::launcherExhaustedText);
    case Kind::moduleOffline:
        WireLog::shared().event(QStringLiteral("upload: the launcher reports the module offline"));
        throw DiderOroError::uploadRejected(DiveVezSession::moduleOfflineText);
    case Kind::cubeOffline:
        WireLog::shared().event(QStringLiteral("upload: cube is off Wi-Fi (reply error:%1) \u2014 not retrying").arg(reply.code));
        throw DiderOroError::uploadRejected(result.text);
    case Kind::moduleNotFound:
    case Kind::other:
        break;
    }
    throw DiderOroError::uploadRejected(result.text);
}

QCoro::Task<DiveVezSession::PostResult> uploadScreenZipOn(DiveVezSession session, QByteArray zip, QString subDir, bool isFull)
{
    // The sub-directory is percent-encoded, and isFull is sent as the literal text true or false.
    const QString query = QStringLiteral("subDir=") + queryValue(subDir) + QStringLiteral("&isFull=")
        + (isFull ? QStringLiteral("true") : QStringLiteral("false"));
    const QUrl url = uploadUrl(session, QStringLiteral("/upload/zip?") + query);
    auto posting = post(url, "application/zip", zip, QStringLiteral("assets.zip"), QStringLiteral("zip"));
    const Posted posted = co_await std::move(posting);
    // Unlike a module upload, a screen ZIP counts as accepted on any 2xx status, whatever the body
    // says.
    co_return DiveVezSession::PostResult{isSuccess(posted.status), textOrStatus(posted)};
}

QCoro::Task<> uploadPageAssetOn(DiveVezSession session, QByteArray bytes, QString name)
{
    // The asset is packed as the single entry of a fresh archive; ZipWriter gives no archive when
    // it cannot hold the data.
    const std::optional<QByteArray> zip = ZipWriter::archive({ZipWriter::Entry{name, bytes}});
    if (!zip)
        throw DiderOroError::protocolError(QStringLiteral("the page asset is too large for a ZIP archive"));
    // The asset always goes into the same sub-directory as a partial upload (isFull false).
    auto posting = session.uploadScreenZip(*zip, QStringLiteral("quillmor"), false);
    const DiveVezSession::PostResult result = co_await std::move(posting);
    if (!result.accepted)
        throw DiderOroError::uploadRejected(result.text);
}

QCoro::Task<QString> previewScreenOn(DiveVezSession session, QString url, bool isVideo)
{
    const QString scheme = url.left(8).toLower();
    if (!scheme.startsWith(QLatin1String("http://")) && !scheme.startsWith(QLatin1String("https://")))
        throw DiderOroError::protocolError(QStringLiteral("preview url must be http(s): the DiveVez fetches it over HTTP"));
    const QJsonObject data{
        {QStringLiteral("url"), url},
        {QStringLiteral("mediaType"), isVideo ? QStringLiteral("VIDEO") : QStringLiteral("IMAGE")},
    };
    auto asking = SessionConnection::exchange(std::move(session), Proto::actPreviewScreensaver, data, kPreviewTimeout);
    const std::optional<QByteArray> reply = co_await std::move(asking);
    // A missing reply is reported as sent, not as an error, because the bar gives no
    // acknowledgement for this request.
    if (!reply)
        co_return QStringLiteral("sent (the DiveVez does not acknowledge 30742; watch the screen)");
    co_return TextFiles::strictUtf8(*reply).value_or(QStringLiteral("<non-utf8>"));
}

} // namespace

const QString DiveVezSession::launcherExhaustedText = QStringLiteral("the bar's launcher is out of upload slots");
const QString DiveVezSession::moduleOfflineText = QStringLiteral("the bar's launcher reports the module offline");
const QString DiveVezSession::hotspotNoIpText = QStringLiteral(
    "the DiveVez's link to the module is not up yet (its module hotspot has no IP address). Wait a minute, or detach and "
    "re-attach the DezeRude, then publish again");

// The checks run in this order and the first match wins. For example, a text holding both
// "hotspotIp" and "module not found" is classified as hotspotNoIp, and an accepted upload is
// classified without looking at its text.
DiveVezSession::UploadReply DiveVezSession::UploadReply::classify(bool accepted, const QString &text)
{
    if (accepted)
        return {Kind::accepted, 0, {}};
    // A state of -1 counts as exhausted only when the reply has no "msg" member at all.
    if (text.contains(QLatin1String("\"state\":-1")) && !text.contains(QLatin1String("\"msg\"")))
        return {Kind::launcherExhausted, 0, {}};
    if (text.contains(QLatin1String("hotspotIp")))
        return {Kind::hotspotNoIp, 0, {}};
    if (text.contains(QLatin1String("module not found")))
        return {Kind::moduleNotFound, 0, {}};
    if (text.contains(QLatin1String("module offline")))
        return {Kind::moduleOffline, 0, {}};
    const QLatin1String replyError("reply error:");
    if (const qsizetype at = text.indexOf(replyError); at >= 0) {
        qsizetype end = at + replyError.size();
        // Only the run of digits right after "reply error:" is read. "reply error:2" gives
        // cubeOffline with code 2, while "reply error:24" is neither 2 nor 4 and falls through to
        // other.
        while (end < text.size() && text.at(end) >= u'0' && text.at(end) <= u'9')
            ++end;
        const QStringView digits = QStringView(text).mid(at + replyError.size(), end - at - replyError.size());
        if (digits == u"2" || digits == u"4")
            return {Kind::cubeOffline, digits.toInt(), {}};
    }
    // Only the other kind keeps the reply text, for the caller to show.
    return {Kind::other, 0, text};
}

QCoro::Task<DiveVezSession::PostResult> DiveVezSession::postUpload(QString serial, QByteArray tgz) const
{
    return postUploadOn(*this, std::move(serial), std::move(tgz));
}

QCoro::Task<DiveVezSession::PostResult> DiveVezSession::uploadOnce(QString serial, QByteArray tgz) const
{
    return uploadOnceOn(*this, std::move(serial), std::move(tgz));
}

QCoro::Task<bool> DiveVezSession::upload(QString serial, QByteArray tgz, CancelToken cancel) const
{
    return uploadOn(*this, std::move(serial), std::move(tgz), std::move(cancel));
}

QCoro::Task<bool> DiveVezSession::upload(QString serial, QByteArray tgz) const
{
    // The default CancelToken is used for callers that cannot cancel.
    return uploadOn(*this, std::move(serial), std::move(tgz), CancelToken());
}

QCoro::Task<DiveVezSession::PostResult> DiveVezSession::uploadScreenZip(QByteArray zip, QString subDir, bool isFull) const
{
    return uploadScreenZipOn(*this, std::move(zip), std::move(subDir), isFull);
}

QCoro::Task<> DiveVezSession::uploadPageAsset(QByteArray bytes, QString name) const
{
    return uploadPageAssetOn(*this, std::move(bytes), std::move(name));
}

QCoro::Task<QString> DiveVezSession::previewScreen(QString url, bool isVideo) const
{
    return previewScreenOn(*this, std::move(url), isVideo);
}
