// The demo bar on loopback for trying Quillmor by hand: a whole bar (support/DemoBar) with
// its core service on 127.0.0.1:7431, its upload endpoint on 8080 and its discovery
// responder on 5319, the ports the application uses. Pairing requests are approved after a
// moment, as if someone tapped the bar.
//
//   quillmor-fake-bar [--pair-into <application folder>] [--adb-into <folder>]
//
// With --pair-into, the bar is also written into that folder's paired-bar list with its
// token (file secrets), certificate pin and modules, as a finished pairing and module
// search would have left it.
// With --adb-into, the folder gets a fake debug bridge for this bar: "<folder>/adb", which
// answers from "<folder>/state" (give that to it in FAKE_ADB_STATE).
// Run it, and the application, only inside a private network namespace: see
// scripts/try-by-hand.
#include "foundation/FileSecretStore.h"
#include "foundation/Store.h"
#include "protocol/Proto.h"
#include "support/DemoBar.h"
#include "support/FakeAdb.h"
#include "support/FakeBar.h"
#include "support/FakeBarDiscovery.h"
#include "support/FakeBarUploads.h"
#include "support/TestEnvironment.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {
constexpr int kApprovalDelayMs = 1500;
// Characters of each received line echoed to the terminal.
constexpr qsizetype kEchoedChars = 160;

void say(const QString &text)
{
    std::fprintf(stderr, "fake bar: %s\n", qPrintable(text));
}
} // namespace

int main(int argc, char *argv[])
{
    TestEnvironment::prepareProcess(); // the certificates go into a temporary folder
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({QStringLiteral("pair-into"), QStringLiteral("Record the bar as paired in <folder>."),
                       QStringLiteral("folder")});
    options.addOption({QStringLiteral("adb-into"), QStringLiteral("Put a fake debug bridge for this bar into <folder>."),
                       QStringLiteral("folder")});
    options.process(app);

    FakeBar bar(TestCertificates::barA(), nullptr, Proto::controlPort);
    if (bar.port() != Proto::controlPort) {
        say(QStringLiteral("cannot listen on port %1").arg(Proto::controlPort));
        return 1;
    }
    FakeBarUploads uploads(Proto::uploadPort);
    // On every address, as a bar listens: a scan's request goes to the broadcast address,
    // which a socket bound to 127.0.0.1 never hears.
    FakeBarDiscovery discovery(nullptr, Proto::discoveryPort, QHostAddress(QHostAddress::AnyIPv4));
    discovery.setReplies({DemoBar::discoveryReply(bar.port())});
    DemoBar demo(bar, &uploads);
    const QString serial = QString::fromLatin1(DemoBar::serial);
    const QString name = QString::fromLatin1(DemoBar::name);

    QObject::connect(&bar, &FakeBar::lineReceived, &bar, [&bar](const QByteArray &line) {
        const QJsonObject frame = QJsonDocument::fromJson(line).object();
        say(QString::fromUtf8(line.left(kEchoedChars)));
        if (frame.value(QLatin1String("act")).toInteger() == Proto::actPair)
            QTimer::singleShot(kApprovalDelayMs, &bar, [&bar] { bar.approvePairing(bar.token()); });
    });
    QObject::connect(&demo, &DemoBar::changed, &demo, [&demo](const QString &what) {
        say(QStringLiteral("changed: %1 (pages %2, shown %3, uploads %4)")
                .arg(what, QString::fromUtf8(QJsonDocument(demo.pages()).toJson(QJsonDocument::Compact).left(kEchoedChars)),
                     demo.shownPage(), demo.uploadNames().join(QStringLiteral(", "))));
    });

    if (options.isSet(QStringLiteral("pair-into"))) {
        const QString folder = options.value(QStringLiteral("pair-into"));
        Store store(folder, std::make_shared<FileSecretStore>(folder));
        store.upsert(serial, name, FakeBar::host(), bar.identity().fingerprint);
        store.saveToken(bar.token(), serial);
        store.saveEndpoints(demo.endpoints(), serial); // as a module search leaves them
        store.flushPendingSecrets();
        say(QStringLiteral("paired in %1").arg(folder));
    }
    std::unique_ptr<FakeAdb> bridge;
    if (options.isSet(QStringLiteral("adb-into"))) {
        bridge = std::make_unique<FakeAdb>(options.value(QStringLiteral("adb-into")));
        DemoBar::serveBridge(*bridge, FakeBar::host());
        say(QStringLiteral("debug bridge %1 (FAKE_ADB_STATE=%2)").arg(bridge->path(), bridge->state()));
    }
    say(QStringLiteral("listening on %1:%2, uploads on port %3, discovery on port %4")
            .arg(FakeBar::host())
            .arg(bar.port())
            .arg(uploads.port())
            .arg(discovery.port()));
    return QCoreApplication::exec();
}
