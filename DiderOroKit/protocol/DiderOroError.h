#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

// The one error of the bar protocol. Every case carries the sentence shown to the user
// (message()); what() gives the same sentence in UTF-8.
class DiderOroError : public std::exception
{
public:
    // Characters of a certificate fingerprint shown to a person (errors, the wire log).
    static constexpr qsizetype fingerprintShown = 16;

    enum class Kind {
        tlsFailed,
        certPinMismatch,
        pairingRejected,
        protocolError,
        uploadRejected,
        notConnected,
        authRejected,
        pairingTimedOut,
        pairingNoToken,
        timeout,
    };

    static DiderOroError tlsFailed(const QString &text);
    // The same with the socket's own error code, so the user's sentence can follow the code
    // rather than the wording of the network's text.
    static DiderOroError tlsFailed(const QString &text, QAbstractSocket::SocketError socketError);
    static DiderOroError certPinMismatch(const QString &presented, const QString &pinned);
    static DiderOroError pairingRejected(qint64 code, std::optional<QString> message);
    static DiderOroError protocolError(const QString &text);
    static DiderOroError uploadRejected(const QString &text);
    static DiderOroError notConnected();
    static DiderOroError authRejected();
    static DiderOroError pairingTimedOut();
    static DiderOroError pairingNoToken();
    static DiderOroError timeout();

    Kind kind() const { return m_kind; }
    // The payload text of tlsFailed, protocolError and uploadRejected.
    const QString &text() const { return m_text; }
    // certPinMismatch: the fingerprint the bar presented and the recorded pin.
    const QString &presented() const { return m_text; }
    const QString &pinned() const { return m_pinned; }
    // pairingRejected.
    qint64 code() const { return m_code; }
    const std::optional<QString> &rejectionMessage() const { return m_message; }
    // tlsFailed: the socket's error code when the network gave one. A detail for the
    // user's sentence only; two errors that differ in it alone still compare equal.
    std::optional<QAbstractSocket::SocketError> socketError() const { return m_socketError; }

    QString message() const;
    const char *what() const noexcept override { return m_what.constData(); }

    friend bool operator==(const DiderOroError &a, const DiderOroError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_pinned == b.m_pinned
            && a.m_code == b.m_code && a.m_message == b.m_message;
    }

private:
    explicit DiderOroError(Kind kind, QString text = {}, QString pinned = {}, qint64 code = 0,
                           std::optional<QString> message = std::nullopt);

    Kind m_kind;
    QString m_text;
    QString m_pinned;
    qint64 m_code = 0;
    std::optional<QString> m_message;
    std::optional<QAbstractSocket::SocketError> m_socketError;
    QByteArray m_what;
};
