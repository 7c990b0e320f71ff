// A fake bar on loopback for trying Quillmor by hand: the core service on 127.0.0.1:7431
// and the discovery responder on 127.0.0.1:5319, the ports the application uses. Pairing
// requests are approved after a moment, as if someone tapped the bar.
//
//   quillmor-fake-bar [--pair-into <application folder>]
//
// With --pair-into, the bar is also written into that folder's paired-bar list with its
// token (file secrets) and certificate pin, as a finished pairing would have left it.
// Run it, and the application, only inside a private network namespace: see
// scripts/try-by-hand.
#include "support/FakeBar.h"
#include "support/FakeBarDiscovery.h"
#include "foundation/FileSecretStore.h"
#include "protocol/Proto.h"
#include "foundation/Store.h"
#include "support/TestEnvironment.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {
const QString kSerial = QStringLiteral("FAKEBAR1");
const QString kName = QStringLiteral("Fake Bar");
constexpr int kApprovalDelayMs = 1500;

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
    options.process(app);

    FakeBar bar(TestCertificates::barA(), nullptr, Proto::controlPort);
    if (bar.port() != Proto::controlPort) {
        say(QStringLiteral("cannot listen on port %1").arg(Proto::controlPort));
        return 1;
    }
    FakeBarDiscovery discovery(nullptr, 5319);
    discovery.setReplies({QJsonDocument(QJsonObject{{QStringLiteral("serialNo"), kSerial},
                                                    {QStringLiteral("tcpPort"), int(Proto::controlPort)},
                                                    {QStringLiteral("ip"), FakeBar::host()},
                                                    {QStringLiteral("ver"), QStringLiteral("1.0.0")},
                                                    {QStringLiteral("name"), kName}})
                              .toJson(QJsonDocument::Compact)});

    QObject::connect(&bar, &FakeBar::lineReceived, &bar, [&bar](const QByteArray &line) {
        const QJsonObject frame = QJsonDocument::fromJson(line).object();
        say(QString::fromUtf8(line.left(160)));
        if (frame.value(QStringLiteral("act")).toInteger() == 101)
            QTimer::singleShot(kApprovalDelayMs, &bar, [&bar] { bar.approvePairing(bar.token()); });
    });

    if (options.isSet(QStringLiteral("pair-into"))) {
        const QString folder = options.value(QStringLiteral("pair-into"));
        Store store(folder, std::make_shared<FileSecretStore>(folder));
        store.upsert(kSerial, kName, FakeBar::host(), bar.identity().fingerprint);
        store.saveToken(bar.token(), kSerial);
        store.flushPendingSecrets();
        say(QStringLiteral("paired in %1").arg(folder));
    }
    say(QStringLiteral("listening on %1:%2 and discovery port %3")
            .arg(FakeBar::host())
            .arg(bar.port())
            .arg(discovery.port()));
    return QCoreApplication::exec();
}
