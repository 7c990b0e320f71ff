#include "support/LoopbackHttpStub.h"

#include <QTcpSocket>

namespace {
constexpr qsizetype kMaxHead = 64 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

LoopbackHttpStub::LoopbackHttpStub(QObject *parent)
    : QObject(parent)
{
    if (!m_server.listen(QHostAddress::LocalHost, 0))
        qFatal("LoopbackHttpStub: cannot listen on 127.0.0.1");
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

LoopbackHttpStub::~LoopbackHttpStub() = default;

QUrl LoopbackHttpStub::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path));
}

void LoopbackHttpStub::route(const QString &path, const Answer &answer)
{
    m_routes.insert(path, answer);
}

void LoopbackHttpStub::serve(QTcpSocket *socket)
{
    if (socket->property("served").toBool())
        return;
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    if (head.size() > kMaxHead) {
        socket->abort();
        return;
    }
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n"))
        return;
    socket->setProperty("served", true);

    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine.at(1)) : QString();
    ++m_total;
    ++m_counts[path];

    const Answer found = m_routes.value(path, Answer{404, "text/plain", "no such route"});
    if (found.hold) {
        m_held[path].append(socket);
        return;
    }
    answer(socket, found);
}

void LoopbackHttpStub::answer(QTcpSocket *socket, const Answer &a)
{
    QByteArray response = "HTTP/1.1 " + QByteArray::number(a.status) + ' ' + reason(a.status) + "\r\n";
    response += "Content-Type: " + a.contentType + "\r\n";
    response += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\n";
    for (const auto &[name, value] : a.headers)
        response += name + ": " + value + "\r\n";
    response += "Connection: close\r\n\r\n";
    response += a.body;
    socket->write(response);
    socket->disconnectFromHost();
}

void LoopbackHttpStub::release(const QString &path)
{
    Answer a = m_routes.value(path);
    a.hold = false;
    const QList<QPointer<QTcpSocket>> held = m_held.take(path);
    for (const QPointer<QTcpSocket> &socket : held) {
        if (socket)
            answer(socket, a);
    }
}

quint16 LoopbackHttpStub::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
