/*
 * Pins down the sentence FriendlyError gives a person for each kind of failure. Inputs are
 * DiderOroError values from their factory functions, HttpTransportError, std::runtime_error, SSL
 * and socket codes, raw upload rejections and free message text. The shared sentences in the
 * anonymous namespace let many rows expect the same wording. A row whose input matches no rule
 * expects its own text back, sometimes behind the prefix the error carries. Each data function
 * feeds a one-line slot that calls the matching FriendlyError function.
 */
#include "protocol/DiderOroError.h"
#include "protocol/DiveVezSession.h"
#include "protocol/FriendlyError.h"
#include "protocol/HttpTransportError.h"
#include "support/TestMain.h"

#include <QTest>

#include <stdexcept>

namespace {
const QString kTimedOut = QStringLiteral("The bar did not answer in time. Is it on the same Wi-Fi?");
const QString kPairAgain = QStringLiteral("The bar no longer accepts this computer \u2014 pair again.");
const QString kCertificate = QStringLiteral("The bar's certificate changed \u2014 pair again.");
const QString kUnreachable = QStringLiteral("Could not reach the bar at its last address. Is it on and on the same Wi-Fi?");
// Expected for the session's own slot text, for the bare reply {"state":-1} and for a message that
// says out of upload slots in capitals.
const QString kSlots = QStringLiteral(
    "The bar's launcher has used up its upload slots \u2014 a leak in its firmware, one per upload, 100 per start. Quillmor restarts "
    "the launcher over the debug bridge when it can; otherwise restart the bar.");
const QString kCubeUnseen = QStringLiteral(
    "The bar does not see the cube. Check that it sits firmly on the bar and its battery is not flat; if it does and the bar still says "
    "offline, Quillmor restarts the bar's launcher (needs the debug bridge), or restart the bar.");
const QString kOffWiFi = QStringLiteral(
    "The cube is not on Wi-Fi, so the upload could not reach it. Set the cube's Wi-Fi (Maintenance) or detach and re-attach the cube.");
const QString kSaysOffWiFi = QStringLiteral(
    "The cube says it is not on Wi-Fi (it is usually stuck \u201Cconnecting\u201D). Send its Wi-Fi settings again under Maintenance, "
    "wait until it shows \u201Cconnected\u201D, then send the cards again.");
const QString kTurnedDown = QStringLiteral(
    "The bar turned the request down. Try again in a moment; if it keeps refusing, restart the bar.");
const QString kDidNotTake = QStringLiteral(
    "The cube did not take the upload (it may be busy or off Wi-Fi). Try again in a minute or check the cube's Wi-Fi.");
} // namespace

// Each `_data` slot lists inputs with the sentence expected for them; the slot of the same name
// without the suffix compares FriendlyError's result row by row.
class FriendlyErrorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void protocolErrors_data()
    {
        QTest::addColumn<DiderOroError>("error");
        QTest::addColumn<QString>("sentence");
        // With a socket error code, tlsFailed is mapped by that code: refused, host not found and
        // network errors give the unreachable sentence, a socket time-out the time-out one.
        QTest::newRow("refused, by its code") << DiderOroError::tlsFailed("Connection refused", QAbstractSocket::ConnectionRefusedError)
                                              << kUnreachable;
        QTest::newRow("host not found, by its code") << DiderOroError::tlsFailed("Host not found", QAbstractSocket::HostNotFoundError)
                                                     << kUnreachable;
        QTest::newRow("network unreachable, by its code") << DiderOroError::tlsFailed("Network unreachable", QAbstractSocket::NetworkError)
                                                          << kUnreachable;
        QTest::newRow("socket time-out, by its code") << DiderOroError::tlsFailed("Socket operation timed out", QAbstractSocket::SocketTimeoutError)
                                                      << kTimedOut;
        // With no code, "timed out" in the text is enough for the time-out sentence.
        QTest::newRow("connect time-out") << DiderOroError::tlsFailed("connect timed out after 10s") << kTimedOut;
        // A close by the remote host has no sentence, so the error's own message comes back, with
        // its "TLS handshake failed: " prefix.
        QTest::newRow("closed by the bar: text kept")
            << DiderOroError::tlsFailed("The remote host closed the connection", QAbstractSocket::RemoteHostClosedError)
            << "TLS handshake failed: The remote host closed the connection";
        QTest::newRow("certificate") << DiderOroError::certPinMismatch("AB", "CD") << kCertificate;
        // A refused pairing keeps its own message, with the code and reason in it, rather than a
        // shared sentence.
        QTest::newRow("pairing refused: its own sentence") << DiderOroError::pairingRejected(403, QStringLiteral("busy"))
                                                           << "The DiveVez refused the pairing (code 403: busy).";
        // A protocol error that mentions a token is read as a lost pairing.
        QTest::newRow("protocol error with a token") << DiderOroError::protocolError("token expired") << kPairAgain;
        // The protocol's act names and codes never reach the person: a request without a
        // reply is a time-out, one the bar turned down says so.
        QTest::newRow("pages: no reply") << DiderOroError::protocolError("no reply to SCENE_DEPENDS_PROFILE (30710)") << kTimedOut;
        QTest::newRow("apps: no reply") << DiderOroError::protocolError("no reply to GET_DIVEVEZ_CONFIG APP_LIST (30740)") << kTimedOut;
        // These four rows show that texts of the form "... failed: ..." or "... rejected: ..."
        // give the turned-down sentence, whatever act number or JSON they hold.
        QTest::newRow("pages: failed") << DiderOroError::protocolError("30710 failed: {}") << kTurnedDown;
        QTest::newRow("apps: failed") << DiderOroError::protocolError("30740 APP_LIST failed: {\"code\":500}") << kTurnedDown;
        QTest::newRow("save: rejected") << DiderOroError::protocolError("1108 rejected: {\"code\":400}") << kTurnedDown;
        QTest::newRow("weather key: rejected") << DiderOroError::protocolError("weather config rejected: {\"code\":1}") << kTurnedDown;
        // A protocol text that matches no rule comes back behind "Protocol error: ".
        QTest::newRow("protocol error otherwise") << DiderOroError::protocolError("refusing to save an empty page list")
                                                  << "Protocol error: refusing to save an empty page list";
        QTest::newRow("not connected") << DiderOroError::notConnected() << kUnreachable;
        QTest::newRow("token refused") << DiderOroError::authRejected() << kPairAgain;
        QTest::newRow("pairing timed out") << DiderOroError::pairingTimedOut() << kTimedOut;
        QTest::newRow("no token") << DiderOroError::pairingNoToken() << kPairAgain;
        QTest::newRow("time-out") << DiderOroError::timeout() << kTimedOut;
        // The upload rows use the session's own constants, so the expected sentences follow those
        // texts wherever they are defined.
        QTest::newRow("upload: out of slots") << DiderOroError::uploadRejected(DiveVezSession::launcherExhaustedText) << kSlots;
        QTest::newRow("upload: module offline") << DiderOroError::uploadRejected(DiveVezSession::moduleOfflineText) << kCubeUnseen;
        QTest::newRow("upload: hotspot") << DiderOroError::uploadRejected(DiveVezSession::hotspotNoIpText) << kOffWiFi;
    }
    void protocolErrors()
    {
        QFETCH(DiderOroError, error);
        QFETCH(QString, sentence);
        // text is overloaded: here it takes a DiderOroError, below an HttpTransportError, a
        // std::exception and a QString.
        QCOMPARE(FriendlyError::text(error), sentence);
    }

    void otherErrors()
    {
        // HttpTransportError is mapped by its QNetworkReply code: a time-out gives the time-out
        // sentence even with the text "x", and a remote close falls back to the error's text.
        QCOMPARE(FriendlyError::text(HttpTransportError(QNetworkReply::ConnectionRefusedError, "Connection refused")), kUnreachable);
        QCOMPARE(FriendlyError::text(HttpTransportError(QNetworkReply::TimeoutError, "x")), kTimedOut);
        QCOMPARE(FriendlyError::text(HttpTransportError(QNetworkReply::RemoteHostClosedError, "Remote host closed")), "Remote host closed");
        // A std::runtime_error has only its text: "timed out" gives the time-out sentence,
        // anything else comes back unchanged.
        QCOMPARE(FriendlyError::text(std::runtime_error("Operation timed out")), kTimedOut);
        QCOMPARE(FriendlyError::text(std::runtime_error("Disk full")), "Disk full");
        // sentenceFor gives a sentence only where one applies: an SSL certificate error has the
        // certificate sentence, while NoError and a socket code without a rule give an empty
        // optional.
        QCOMPARE(FriendlyError::sentenceFor(QSslError::CertificateExpired), std::optional<QString>(kCertificate));
        QCOMPARE(FriendlyError::sentenceFor(QSslError::NoError), std::optional<QString>());
        QCOMPARE(FriendlyError::sentenceFor(QAbstractSocket::RemoteHostClosedError), std::optional<QString>());
    }

    // uploadText takes the bar's raw rejection text; both the session's sentences and the bar's
    // raw replies lead to the same few sentences.
    void uploadRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sentence");
        QTest::newRow("out of slots") << DiveVezSession::launcherExhaustedText << kSlots;
        QTest::newRow("module offline text") << DiveVezSession::moduleOfflineText << kCubeUnseen;
        QTest::newRow("hotspot sentence") << "its module hotspot has no IP address" << kOffWiFi;
        // Reply error 2 has its own sentence, that the cube says it is off Wi-Fi; reply error 3
        // further down falls to the general did-not-take sentence.
        QTest::newRow("cube off Wi-Fi") << "reply error:2" << kSaysOffWiFi;
        QTest::newRow("hotspot reply") << "{\"msg\":\"hotspotIp null\"}" << kOffWiFi;
        // Only the bare {"state":-1} counts as out of slots. With a message, with a space after
        // the colon, or with -3, the reply gives the did-not-take sentence.
        QTest::newRow("bare state -1") << "{\"state\":-1}" << kSlots;
        QTest::newRow("module offline reply") << "module offline" << kCubeUnseen;
        QTest::newRow("not found with negative state") << "{\"state\":-3,\"msg\":\"module not found\"}" << kDidNotTake;
        QTest::newRow("negative state with a space") << "{\"state\": -1,\"msg\":\"x\"}" << kDidNotTake;
        QTest::newRow("another reply error") << "reply error:3" << kDidNotTake;
        // "timed out" anywhere in the upload text gives the time-out sentence.
        QTest::newRow("a time-out") << "request timed out" << kTimedOut;
        // Text that matches no upload rule comes back unchanged.
        QTest::newRow("unrecognised") << "Weird Thing" << "Weird Thing";
    }
    void uploadRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, sentence);
        QCOMPARE(FriendlyError::uploadText(text), sentence);
    }

    // text(QString) sends anything that looks like an upload reply (reply error, state, hotspotIp)
    // through the upload rules and matches the rest against the same shared sentences; capitals do
    // not stop a match.
    void messages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("sentence");
        // The "upload: " prefix does not hide the reply error, and error 4 gives the same sentence
        // here as error 2 does above.
        QTest::newRow("reply error goes to the upload rules") << "upload: reply error:4" << kSaysOffWiFi;
        // With a message beside it, state -1 is not out of slots, the same as in the upload rules.
        QTest::newRow("state goes to the upload rules") << "{\"state\":-1,\"msg\":\"busy\"}" << kDidNotTake;
        QTest::newRow("hotspot goes to the upload rules") << "hotspotIp missing" << kOffWiFi;
        QTest::newRow("refused in capitals") << "CONNECTION REFUSED by peer" << kUnreachable;
        // The text mentions a token but gives the time-out sentence, so time-outs are recognised
        // before the token rule.
        QTest::newRow("time-out before token") << "token check timed out" << kTimedOut;
        QTest::newRow("unauthorised") << "401 Unauthorized" << kPairAgain;
        QTest::newRow("pinned") << "pinned key differs" << kCertificate;
        QTest::newRow("no route") << "No route to host" << kUnreachable;
        QTest::newRow("slots") << "Launcher OUT OF UPLOAD SLOTS" << kSlots;
        QTest::newRow("unchanged") << "Something Else" << "Something Else";
    }
    void messages()
    {
        QFETCH(QString, message);
        QFETCH(QString, sentence);
        QCOMPARE(FriendlyError::text(message), sentence);
    }
};

QUILLMOR_TEST(FriendlyErrorTest)
#include "FriendlyErrorTest.moc"
