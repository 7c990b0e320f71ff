// A bar for the memory benchmark (bench/silent-bar-rss.sh): the core service on
// 127.0.0.1:7431 that accepts the paired token and answers nothing else, so every single
// operation of the program runs into its time-out, again and again.
//
//   silent_bar --pair-into <application folder>
//
// The bar is written into that folder's paired-bar list with its token (file secrets) and
// certificate pin, and with the demo bar's modules (a picture cube, a sense cube, a knob) as
// a finished module search leaves them: the cube and module checks then keep asking it too.
// Run it, and the program, only inside a private network namespace.
#include "foundation/FileSecretStore.h"
#include "foundation/Store.h"
#include "protocol/Proto.h"
#include "support/DemoBar.h"
#include "support/FakeBar.h"
#include "support/TestEnvironment.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    TestEnvironment::prepareProcess(); // the certificates go into a temporary folder
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.addHelpOption();
    options.addOption({QStringLiteral("pair-into"), QStringLiteral("Record the bar as paired in <folder>."), QStringLiteral("folder")});
    options.process(app);

    FakeBar bar(TestCertificates::barA(), nullptr, Proto::controlPort);
    if (bar.port() != Proto::controlPort) {
        std::fprintf(stderr, "silent bar: cannot listen on port %d\n", int(Proto::controlPort));
        return 1;
    }
    if (options.isSet(QStringLiteral("pair-into"))) {
        const QString folder = options.value(QStringLiteral("pair-into"));
        Store store(folder, std::make_shared<FileSecretStore>(folder));
        store.upsert(QStringLiteral("SILENT01"), QStringLiteral("Silent Bar"), FakeBar::host(), bar.identity().fingerprint);
        store.saveToken(bar.token(), QStringLiteral("SILENT01"));
        FakeBar lister; // only for the demo bar's module list; never asked
        store.saveEndpoints(DemoBar(lister, nullptr).endpoints(), QStringLiteral("SILENT01"));
        store.flushPendingSecrets();
    }
    // What the program asked, once a minute, so a run shows that it kept asking.
    qint64 lines = 0;
    QObject::connect(&bar, &FakeBar::lineReceived, &bar, [&lines] { ++lines; });
    QTimer count;
    QObject::connect(&count, &QTimer::timeout, &bar, [&lines, &bar] {
        std::fprintf(stderr, "silent bar: %lld lines received on %d connections\n", qlonglong(lines), bar.connectionCount());
    });
    count.start(60'000);
    std::fprintf(stderr, "silent bar: listening on %s:%d\n", qPrintable(FakeBar::host()), int(bar.port()));
    return QCoreApplication::exec();
}
