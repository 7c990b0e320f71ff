#include "app/SingleInstance.h"
#include "core/AppLogging.h"

#include "foundation/Timing.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTimer>

namespace {
const QByteArray kRaise = QByteArrayLiteral("raise\n");
const QByteArray kDone = QByteArrayLiteral("ok\n");
// A request is one short line; anything longer is not one of ours.
constexpr qint64 kMaxRequestBytes = 64;
} // namespace

QString SingleInstance::defaultSocketPath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/KavriWorkspaceMac.instance");
}

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , m_socketPath(std::move(socketPath))
    , m_lock(m_socketPath + QStringLiteral(".lock"))
{
    // A lock counts as left over only when its process is gone, however old it is: the
    // first Quillmor holds it for days.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::claim()
{
    if (!m_lock.tryLock(0))
        return false;
    // Holding the lock, any socket file there is one a crashed process left.
    QLocalServer::removeServer(m_socketPath);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(m_socketPath))
        qCWarning(lcSingleInstance) << "cannot listen for later launches:" << m_server->errorString();
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    return true;
}

void SingleInstance::onConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxRequestBytes)
                    socket->abort();
                return;
            }
            const QByteArray line = socket->readLine(kMaxRequestBytes);
            if (line == kRaise) {
                socket->write(kDone);
                socket->disconnectFromServer();
                Q_EMIT raiseRequested();
            } else {
                socket->abort();
            }
        });
    }
}

void SingleInstance::askFirstToRaise(std::function<void(bool delivered)> done)
{
    auto *socket = new QLocalSocket(this);
    auto *limit = new QTimer(socket);
    auto finish = std::make_shared<std::function<void(bool)>>(std::move(done));
    const auto end = [socket, finish](bool delivered) {
        if (!*finish)
            return;
        const auto report = std::exchange(*finish, {});
        socket->abort();
        socket->deleteLater();
        report(delivered);
    };
    connect(socket, &QLocalSocket::connected, socket, [socket] { socket->write(kRaise); });
    connect(socket, &QLocalSocket::readyRead, socket, [socket, end] {
        if (socket->canReadLine())
            end(socket->readLine(kMaxRequestBytes) == kDone);
    });
    // The first instance answers and hangs up at once: its answer may still be waiting to be
    // read when the hang-up is reported.
    connect(socket, &QLocalSocket::errorOccurred, socket, [socket, end](QLocalSocket::LocalSocketError) {
        end(socket->canReadLine() && socket->readLine(kMaxRequestBytes) == kDone);
    });
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, socket, [end] { end(false); });
    limit->start(Timing::msecs(answerSeconds));
    socket->connectToServer(m_socketPath);
}
