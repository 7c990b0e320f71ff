// The data server under load, for monitor-server-load.sh: serves one page's JSON from a
// hook, as the hub would, until it is stopped. Usage: monitor_server_load <address or "any"> <port> <json file>
#include "server/MonitorServer.h"
#include "foundation/WireLog.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <address> <port> <json file>\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[3]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[3]);
        return 2;
    }
    const QByteArray json = file.readAll();

    // A log of its own, switched off as it is by default.
    QTemporaryDir dir;
    QSettings defaults(dir.path() + QStringLiteral("/defaults.ini"), QSettings::IniFormat);
    WireLog log(dir.path(), &defaults);

    MonitorServer::Options options;
    // "any": every interface and both families, as the application listens.
    const QString address = QString::fromLocal8Bit(argv[1]);
    options.address = address == QLatin1String("any") ? QHostAddress(QHostAddress::Any) : QHostAddress(address);
    options.log = &log;
    MonitorServer server(options);
    server.setRoute([json](const QString &path) -> std::optional<MonitorServer::Response> {
        if (path != QLatin1String("/page/data.json"))
            return std::nullopt;
        return MonitorServer::Response{QStringLiteral("200 OK"), QStringLiteral("application/json"), json};
    }, HttpListener::Answering::AtOnce);
    if (const std::optional<QString> failure = server.start(quint16(QByteArray(argv[2]).toUInt()))) {
        std::fprintf(stderr, "%s\n", qPrintable(*failure));
        return 1;
    }
    std::printf("listening on %u\n", server.port());
    std::fflush(stdout);
    return app.exec();
}
