#include "feeds/haven/HavenStream.h"

#include "foundation/TextCut.h"
#include "foundation/Timing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>

#include <limits>
#include <utility>

namespace {
constexpr double kHavenBatchSeconds = 1;
}

HavenStream::HavenStream(QObject *parent)
    : QObject(parent)
    , m_flush(this) // a child, so it moves to the worker thread with the stream
{
    m_flush.setSingleShot(true);
    connect(&m_flush, &QTimer::timeout, this, &HavenStream::flush);
}

HavenStream::~HavenStream()
{
    drop();
}

void HavenStream::drop()
{
    m_flush.stop();
    m_pending.clear();
    m_unsent = 0;
    m_handedOverMs.reset();
    if (QWebSocket *socket = m_socket.data()) {
        m_socket.clear();
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void HavenStream::open(quint64 generation, const QUrl &url, const QByteArray &subscription, const std::optional<QSslConfiguration> &tls)
{
    drop();
    m_generation = generation;
    m_subscription = subscription;
    m_finished = false;
    m_closing = false;
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    socket->setMaxAllowedIncomingMessageSize(maxMessage);
    socket->setMaxAllowedIncomingFrameSize(maxMessage);
    if (tls)
        socket->setSslConfiguration(*tls);
    connect(socket, &QWebSocket::connected, this, [this, socket] {
        if (socket != m_socket)
            return;
        if (socket->sendTextMessage(QString::fromUtf8(m_subscription)) <= 0)
            finish({End::Kind::readFailed, QStringLiteral("The subscription could not be sent."), 0, QString()});
    });
    connect(socket, &QWebSocket::textMessageReceived, this, [this, socket](const QString &text) {
        if (socket == m_socket)
            take(text.toUtf8());
    });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, socket](const QByteArray &bytes) {
        if (socket == m_socket)
            take(bytes);
    });
    connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this, socket](QAbstractSocket::SocketError) {
        // A failure before the socket opened brings no disconnected(): it ends here.
        if (socket == m_socket && socket->state() == QAbstractSocket::UnconnectedState)
            finish({End::Kind::readFailed, socket->errorString(), int(socket->closeCode()), socket->closeReason()});
    });
    connect(socket, &QWebSocket::disconnected, this, [this, socket] {
        if (socket != m_socket)
            return;
        QString text = socket->error() != QAbstractSocket::UnknownSocketError ? socket->errorString() : QString();
        if (text.isEmpty())
            text = QStringLiteral("The connection closed.");
        finish({End::Kind::readFailed, text, int(socket->closeCode()), socket->closeReason()});
    });
    socket->open(url);
}

void HavenStream::close(quint64 generation, int code)
{
    if (generation != m_generation || !m_socket)
        return;
    // Not open yet: there is nothing to say goodbye to, and it must not subscribe.
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        m_finished = true;
        drop();
        return;
    }
    m_closing = true;
    m_socket->close(QWebSocketProtocol::CloseCode(code));
}

void HavenStream::abandon(quint64 generation)
{
    if (generation != m_generation || m_closing)
        return;
    m_finished = true;
    drop();
}

void HavenStream::take(const QByteArray &bytes)
{
    if (m_finished)
        return;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject object = document.object();
    const QJsonValue refusal = object.value(QLatin1String("error"));
    if (refusal.isString()) {
        m_pending.clear();
        finish({End::Kind::serverError, refusal.toString(), 0, QString()});
        return;
    }
    if (std::optional<HavenAIS> record = HavenAIS::parse(object))
        m_pending.append(std::move(*record));
    ++m_unsent;
    const qint64 since = m_handedOverMs ? Timing::bootTimeMs() - *m_handedOverMs : std::numeric_limits<qint64>::max();
    const qint64 spacing = Timing::duration(kHavenBatchSeconds).count();
    if (since >= spacing)
        flush();
    else if (!m_flush.isActive())
        m_flush.start(int(spacing - since));
}

void HavenStream::flush()
{
    m_flush.stop();
    if (m_finished || m_unsent == 0)
        return;
    m_handedOverMs = Timing::bootTimeMs();
    m_unsent = 0;
    Q_EMIT delivered(m_generation, std::exchange(m_pending, {}));
}

void HavenStream::finish(End end)
{
    if (m_finished)
        return;
    m_finished = true;
    m_flush.stop();
    // A connection that failed hands over nothing more.
    m_pending.clear();
    m_unsent = 0;
    end.text = TextCut::first(end.text, maxError);
    end.closeReason = TextCut::first(end.closeReason, maxError);
    Q_EMIT ended(m_generation, end);
}
