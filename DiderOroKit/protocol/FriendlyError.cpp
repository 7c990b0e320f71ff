#include "protocol/FriendlyError.h"

#include "protocol/DiderOroError.h"
#include "protocol/DiveVezSession.h"
#include "protocol/HttpTransportError.h"

#include <QRegularExpression>

namespace {
const QString kTimedOut = QStringLiteral("The bar did not answer in time. Is it on the same Wi-Fi?");
const QString kPairAgain = QStringLiteral("The bar no longer accepts this computer \u2014 pair again.");
const QString kCertificateChanged = QStringLiteral("The bar's certificate changed \u2014 pair again.");
const QString kUnreachable = QStringLiteral("Could not reach the bar at its last address. Is it on and on the same Wi-Fi?");
const QString kSlotsUsedUp = QStringLiteral(
    "The bar's launcher has used up its upload slots \u2014 a leak in its firmware, one per upload, 100 per start. Quillmor "
    "restarts the launcher over the debug bridge when it can; otherwise restart the bar.");
const QString kCubeUnseen = QStringLiteral(
    "The bar does not see the cube. Check that it sits firmly on the bar and its battery is not flat; if it does and the bar "
    "still says offline, Quillmor restarts the bar's launcher (needs the debug bridge), or restart the bar.");
const QString kCubeOffWiFi = QStringLiteral(
    "The cube is not on Wi-Fi, so the upload could not reach it. Set the cube's Wi-Fi (Maintenance) or detach and re-attach "
    "the cube.");
const QString kCubeSaysOffWiFi = QStringLiteral(
    "The cube says it is not on Wi-Fi (it is usually stuck \u201Cconnecting\u201D). Send its Wi-Fi settings again under "
    "Maintenance, wait until it shows \u201Cconnected\u201D, then send the cards again.");
const QString kCubeDidNotTake = QStringLiteral(
    "The cube did not take the upload (it may be busy or off Wi-Fi). Try again in a minute or check the cube's Wi-Fi.");

const QString kTurnedDown = QStringLiteral(
    "The bar turned the request down. Try again in a moment; if it keeps refusing, restart the bar.");

const QLatin1String kStateKey("\"state\":");

bool containsAny(const QString &text, std::initializer_list<const char *> needles)
{
    for (const char *needle : needles) {
        if (text.contains(QLatin1String(needle)))
            return true;
    }
    return false;
}

// "state" in quotes, a colon and a minus sign, with or without one space before the minus.
bool hasNegativeState(const QString &text)
{
    return text.contains(QLatin1String("\"state\":-")) || text.contains(QLatin1String("\"state\": -"));
}

QString sentenceOf(const DiderOroError &error)
{
    using Kind = DiderOroError::Kind;
    switch (error.kind()) {
    case Kind::tlsFailed:
        if (const std::optional<QAbstractSocket::SocketError> code = error.socketError()) {
            if (std::optional<QString> sentence = FriendlyError::sentenceFor(*code))
                return *sentence;
        }
        return FriendlyError::fallback(error.message());
    case Kind::certPinMismatch:
        return kCertificateChanged;
    case Kind::pairingRejected:
        return error.message();
    case Kind::protocolError:
        return FriendlyError::fallback(error.message());
    case Kind::uploadRejected:
        return FriendlyError::uploadText(error.text());
    case Kind::notConnected:
        return kUnreachable;
    case Kind::authRejected:
    case Kind::pairingNoToken:
        return kPairAgain;
    case Kind::pairingTimedOut:
    case Kind::timeout:
        return kTimedOut;
    }
    return FriendlyError::fallback(error.message());
}
} // namespace

namespace FriendlyError {

QString text(const std::exception &error)
{
    if (const auto *protocol = dynamic_cast<const DiderOroError *>(&error))
        return sentenceOf(*protocol);
    if (const auto *transport = dynamic_cast<const HttpTransportError *>(&error))
        return sentenceFor(transport->code()).value_or(fallback(transport->text()));
    return fallback(QString::fromUtf8(error.what()));
}

QString text(const QString &message)
{
    if (message.contains(QLatin1String("reply error")) || message.contains(kStateKey) || message.contains(QLatin1String("hotspotIp")))
        return uploadText(message);
    return fallback(message);
}

QString uploadText(const QString &text)
{
    if (text == DiveVezSession::launcherExhaustedText)
        return kSlotsUsedUp;
    if (text == DiveVezSession::moduleOfflineText)
        return kCubeUnseen;
    if (text.contains(QLatin1String("hotspot has no IP")))
        return kCubeOffWiFi;
    using Kind = DiveVezSession::UploadReply::Kind;
    switch (DiveVezSession::UploadReply::classify(false, text).kind) {
    case Kind::cubeOffline:
        return kCubeSaysOffWiFi;
    case Kind::accepted:
        return text;
    case Kind::hotspotNoIp:
        return kCubeOffWiFi;
    case Kind::launcherExhausted:
        return kSlotsUsedUp;
    case Kind::moduleOffline:
        return kCubeUnseen;
    case Kind::moduleNotFound:
    case Kind::other:
        break;
    }
    if (hasNegativeState(text) || text.contains(QLatin1String("reply error")))
        return kCubeDidNotTake;
    return fallback(text);
}

QString fallback(const QString &text)
{
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("out of upload slots")))
        return kSlotsUsedUp;
    // "no reply to <act> (<code>)": a request the bar never answered, whatever its act.
    if (containsAny(lower, {"timed out", "timeout", "no reply to "}))
        return kTimedOut;
    if (containsAny(lower, {"token", "unauthori", "authentication"}))
        return kPairAgain;
    if (containsAny(lower, {"certificate", "pinned", "pin mismatch"}))
        return kCertificateChanged;
    if (containsAny(lower, {"connection refused", "unreachable", "hostname", "route to host", "host is down"}))
        return kUnreachable;
    // "<code> rejected: <reply>", "<code> failed: <reply>": the act's code and the bar's raw
    // reply are for the log, not for the person.
    static const QRegularExpression refusal(QStringLiteral(R"((?:^|\s)(?:\d+|[a-z]+ config)(?: [A-Z_]+)? (?:rejected|failed): )"));
    if (refusal.match(text).hasMatch())
        return kTurnedDown;
    return text;
}

std::optional<QString> sentenceFor(QAbstractSocket::SocketError code)
{
    switch (code) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::NetworkError:
        return kUnreachable;
    case QAbstractSocket::SocketTimeoutError:
        return kTimedOut;
    default:
        return std::nullopt;
    }
}

std::optional<QString> sentenceFor(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::NetworkSessionFailedError:
        return kUnreachable;
    case QNetworkReply::TimeoutError:
        return kTimedOut;
    default:
        return std::nullopt;
    }
}

std::optional<QString> sentenceFor(QSslError::SslError code)
{
    switch (code) {
    case QSslError::NoError:
    case QSslError::UnspecifiedError:
        return std::nullopt;
    default:
        // Every other code is the certificate failing a check: for a bar, it changed.
        return kCertificateChanged;
    }
}

} // namespace FriendlyError
