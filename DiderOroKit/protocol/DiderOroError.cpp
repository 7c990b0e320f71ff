/*
 * Builds the bar protocol's errors, one factory per Kind, and turns each error into its user
 * sentence. Every factory goes through the private constructor, which computes message() once and
 * keeps its UTF-8 bytes in m_what. That way what() returns a pointer that lives as long as the
 * error. Only the second tlsFailed overload sets a socket code, after construction, so the code
 * never changes the sentence.
 */
#include "protocol/DiderOroError.h"

namespace {
// The ellipsis put after each cut fingerprint.
const QChar kEllipsis(0x2026);
} // namespace

// m_what comes last in the initializer list and is declared after every member that message()
// reads, so those members are already set when it is computed.
DiderOroError::DiderOroError(Kind kind, QString text, QString pinned, qint64 code, std::optional<QString> message)
    : m_kind(kind)
    , m_text(std::move(text))
    , m_pinned(std::move(pinned))
    , m_code(code)
    , m_message(std::move(message))
    , m_what(this->message().toUtf8())
{
}

DiderOroError DiderOroError::tlsFailed(const QString &text) { return DiderOroError(Kind::tlsFailed, text); }
DiderOroError DiderOroError::tlsFailed(const QString &text, QAbstractSocket::SocketError socketError)
{
    DiderOroError error(Kind::tlsFailed, text);
    // Set after the constructor has built m_what, so the sentence and what() stay the same with or
    // without the code.
    error.m_socketError = socketError;
    return error;
}
DiderOroError DiderOroError::certPinMismatch(const QString &presented, const QString &pinned)
{
    // The presented fingerprint goes in m_text, which presented() returns.
    return DiderOroError(Kind::certPinMismatch, presented, pinned);
}
DiderOroError DiderOroError::pairingRejected(qint64 code, std::optional<QString> message)
{
    // Only the code and the optional message are kept; text and pin stay empty.
    return DiderOroError(Kind::pairingRejected, {}, {}, code, std::move(message));
}
DiderOroError DiderOroError::protocolError(const QString &text) { return DiderOroError(Kind::protocolError, text); }
DiderOroError DiderOroError::uploadRejected(const QString &text) { return DiderOroError(Kind::uploadRejected, text); }
DiderOroError DiderOroError::notConnected() { return DiderOroError(Kind::notConnected); }
DiderOroError DiderOroError::authRejected() { return DiderOroError(Kind::authRejected); }
DiderOroError DiderOroError::pairingTimedOut() { return DiderOroError(Kind::pairingTimedOut); }
DiderOroError DiderOroError::pairingNoToken() { return DiderOroError(Kind::pairingNoToken); }
DiderOroError DiderOroError::timeout() { return DiderOroError(Kind::timeout); }

QString DiderOroError::message() const
{
    switch (m_kind) {
    case Kind::tlsFailed:
        return QStringLiteral("TLS handshake failed: ") + m_text;
    case Kind::certPinMismatch:
        // A 64-character fingerprint shows its first 16 characters, then the ellipsis.
        return QStringLiteral("The DiveVez presented a different certificate (") + m_text.left(fingerprintShown)
            + kEllipsis + QStringLiteral(") than the one recorded at pairing (") + m_pinned.left(fingerprintShown)
            + kEllipsis + QStringLiteral("). The token was not sent.");
    case Kind::pairingRejected: {
        // Code 3 with the message "busy" gives "(code 3: busy)."; code 3 without a message gives
        // "(code 3).".
        QString sentence = QStringLiteral("The DiveVez refused the pairing (code ") + QString::number(m_code);
        if (m_message)
            sentence += QStringLiteral(": ") + *m_message;
        return sentence + QStringLiteral(").");
    }
    case Kind::protocolError:
        return QStringLiteral("Protocol error: ") + m_text;
    case Kind::uploadRejected:
        return QStringLiteral("The module did not accept the upload: ") + m_text;
    case Kind::notConnected:
        return QStringLiteral("Not connected to the DiveVez.");
    case Kind::authRejected:
        return QStringLiteral("The DiveVez rejected the pairing token.");
    case Kind::pairingTimedOut:
        return QStringLiteral("Pairing timed out \u2014 no Approve was tapped on the DiveVez.");
    case Kind::pairingNoToken:
        return QStringLiteral("The DiveVez did not return a pairing token.");
    case Kind::timeout:
        return QStringLiteral("The DiveVez did not reply in time.");
    }
    // Reached only for a Kind value outside the named cases, which gives empty text.
    return QString();
}
