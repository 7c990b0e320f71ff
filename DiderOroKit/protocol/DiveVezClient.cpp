// The connection: handshake, certificate pin and close.
#include "protocol/DiveVezClient.h"
#include "foundation/KitLogging.h"

#include "protocol/DiderOroError.h"
#include "protocol/Proto.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"

#include <QCryptographicHash>
#include <QLoggingCategory>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
// Keep-alive: the first probe after this many idle seconds, then one every interval; the
// connection ends after this many unanswered probes.
constexpr int kKeepAliveIdle = 30;
constexpr int kKeepAliveInterval = 10;
constexpr int kKeepAliveProbes = 3;
// A heartbeat keeps data in flight, and keep-alive probes only an idle connection: this
// bounds how long sent data may stay unacknowledged before the connection counts as gone.
constexpr unsigned kUnacknowledgedMs = (kKeepAliveIdle + kKeepAliveInterval * kKeepAliveProbes) * 1000;

QString fingerprintOf(const QSslCertificate &certificate)
{
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex().toUpper());
}
} // namespace

DiveVezClient::DiveVezClient(QString host, std::optional<QString> pinnedCertSHA256, quint16 port, QObject *parent)
    : QObject(parent)
    , m_host(std::move(host))
    , m_port(port)
    , m_pin(std::move(pinnedCertSHA256))
    , m_threadEnd([this] { close(); })
{
}

DiveVezClient::~DiveVezClient()
{
    // Waiting operations resume later with nothing and see that we are gone.
    close();
}

std::optional<QString> DiveVezClient::presentedCertSHA256() const
{
    QMutexLocker lock(&m_certLock);
    return m_presented;
}

bool DiveVezClient::certMismatch() const
{
    QMutexLocker lock(&m_certLock);
    return m_mismatch;
}

QSslSocket *DiveVezClient::makeSocket()
{
    auto *socket = new QSslSocket(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setProtocol(QSsl::TlsV1_2OrLater);
    // No authority vouches for a bar: with no trusted roots every certificate raises
    // sslErrors, where the pin alone decides whether the handshake goes on.
    config.setCaCertificates({});
    config.setPeerVerifyMode(QSslSocket::VerifyPeer);
    socket->setSslConfiguration(config);
    socket->setReadBufferSize(receiveChunkBytes);

    QObject::connect(socket, &QSslSocket::sslErrors, this, &DiveVezClient::onSslErrors);
    QObject::connect(socket, &QSslSocket::connected, this, &DiveVezClient::onTcpConnected);
    QObject::connect(socket, &QSslSocket::encrypted, this, &DiveVezClient::onEncrypted);
    QObject::connect(socket, &QSslSocket::errorOccurred, this, [this] { onConnectionEnded(true); });
    QObject::connect(socket, &QSslSocket::disconnected, this, [this] { onConnectionEnded(false); });
    QObject::connect(socket, &QSslSocket::readyRead, this, &DiveVezClient::onReadable);
    QObject::connect(socket, &QSslSocket::encryptedBytesWritten, this, [this] {
        if (m_socket && m_socket->bytesToWrite() == 0 && m_socket->encryptedBytesToWrite() == 0)
            settleSends(std::nullopt);
    });
    return socket;
}

QCoro::Task<> DiveVezClient::connect()
{
    if (m_phase != Phase::fresh || m_closed)
        throw DiderOroError::notConnected();
    QPointer<DiveVezClient> self(this);
    m_phase = Phase::connecting;
    m_connectOutcome.emplace();
    const OneShot<std::optional<DiderOroError>> outcome = *m_connectOutcome;

    m_connectTimer = new QTimer(this);
    m_connectTimer->setSingleShot(true);
    QObject::connect(m_connectTimer, &QTimer::timeout, this, [this] {
        finishConnect(DiderOroError::tlsFailed(QStringLiteral("connect timed out after %1s").arg(qint64(connectTimeout)),
                                               QAbstractSocket::SocketTimeoutError),
                      true);
    });
    m_connectTimer->start(Timing::duration(connectTimeout));

    m_socket = makeSocket();
    m_socket->connectToHostEncrypted(m_host, m_port, Proto::tlsHost);

    std::optional<DiderOroError> failure = co_await outcome;
    if (!self)
        throw DiderOroError::notConnected();
    if (!failure)
        co_return;
    // A handshake refused for its certificate reports that, whatever the network said.
    {
        QMutexLocker lock(&m_certLock);
        if (m_mismatch && m_presented && m_pin)
            failure = DiderOroError::certPinMismatch(*m_presented, *m_pin);
    }
    qCDebug(lcDiveVezClient) << "connect to" << m_host << "failed:" << failure->message();
    throw *failure;
}

void DiveVezClient::onTcpConnected()
{
    if (!m_socket)
        return;
    // Lines are requests and answers: each should leave at once, not wait for the last ACK.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    if (!m_keepAlive)
        return;
    m_socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const int fd = int(m_socket->socketDescriptor());
    bool tuned = fd >= 0;
    for (const auto &[option, value] : {std::pair{TCP_KEEPIDLE, kKeepAliveIdle}, std::pair{TCP_KEEPINTVL, kKeepAliveInterval},
                                        std::pair{TCP_KEEPCNT, kKeepAliveProbes}})
        tuned = tuned && ::setsockopt(fd, IPPROTO_TCP, option, &value, sizeof value) == 0;
    tuned = tuned && ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &kUnacknowledgedMs, sizeof kUnacknowledgedMs) == 0;
    if (!tuned)
        qCWarning(lcDiveVezClient) << "keep-alive timing could not be set on the connection to" << m_host;
}

// The pin check, once per handshake, before anything of ours is sent.
bool DiveVezClient::verifyLeaf(const QSslCertificate &leaf)
{
    std::optional<QString> fingerprint;
    if (!leaf.isNull())
        fingerprint = fingerprintOf(leaf);
    QMutexLocker lock(&m_certLock);
    m_presented = fingerprint;
    if (!fingerprint)
        return false;
    if (!m_pin)
        return true; // pairing: any certificate, recorded above
    if (fingerprint->compare(*m_pin, Qt::CaseInsensitive) == 0)
        return true;
    m_mismatch = true;
    return false;
}

void DiveVezClient::onSslErrors(const QList<QSslError> &)
{
    if (m_phase != Phase::connecting || !m_socket)
        return;
    // Chain, expiry and name are not ours to judge: the pin is. Errors left unignored
    // make the socket abort the handshake.
    if (verifyLeaf(m_socket->peerCertificate())) {
        m_leafVerified = true;
        m_socket->ignoreSslErrors();
    }
}

void DiveVezClient::onEncrypted()
{
    if (m_phase != Phase::connecting || !m_socket)
        return;
    // A certificate that raised no error never passed through onSslErrors.
    if (!m_leafVerified && !verifyLeaf(m_socket->peerCertificate())) {
        finishConnect(DiderOroError::tlsFailed(QStringLiteral("the DiveVez's certificate was refused")), true);
        return;
    }
    finishConnect(std::nullopt, false);
}

void DiveVezClient::onConnectionEnded(bool abortIfConnecting)
{
    if (!m_socket)
        return;
    if (m_phase == Phase::connecting) {
        finishConnect(DiderOroError::tlsFailed(m_socket->errorString(), m_socket->error()), abortIfConnecting);
        return;
    }
    settleSends(m_socket->errorString());
    if (m_phase == Phase::open)
        handleEndOfStream();
}

void DiveVezClient::finishConnect(std::optional<DiderOroError> outcome, bool abort)
{
    if (m_phase != Phase::connecting || !m_connectOutcome)
        return; // an earlier outcome won
    const OneShot<std::optional<DiderOroError>> done = *std::exchange(m_connectOutcome, std::nullopt);
    if (m_connectTimer) {
        m_connectTimer->stop();
        m_connectTimer->deleteLater();
        m_connectTimer = nullptr;
    }
    if (outcome) {
        m_phase = Phase::failed;
        if (abort && m_socket)
            m_socket->abort();
        done.finish(std::move(outcome));
        return;
    }
    m_phase = Phase::open;
    const std::optional<QString> presented = presentedCertSHA256();
    WireLog::shared().event(QStringLiteral("connected %1:%2 (TLS) cert=%3")
                                .arg(m_host)
                                .arg(m_port)
                                .arg(presented ? presented->left(DiderOroError::fingerprintShown) : QStringLiteral("?")));
    done.finish(std::nullopt);
    // Anything that arrived with the last handshake bytes.
    if (m_socket->bytesAvailable() > 0)
        QTimer::singleShot(0, this, &DiveVezClient::onReadable);
}

void DiveVezClient::close()
{
    m_closed = true;
    finishConnect(DiderOroError::notConnected(), false);
    dropSocket();
    settleSends(QStringLiteral("the connection was closed"));
    wakeAllReaders();
}

void DiveVezClient::CloseLater::operator()(DiveVezClient *client) const
{
    client->close();
    client->deleteLater();
}

void DiveVezClient::dropSocket()
{
    if (!m_socket)
        return;
    QSslSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
