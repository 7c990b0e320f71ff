#include "app/AppFixture.h"
#include "app/CommandLine.h"
#include "app/KavriWorkspaceApp.h"
#include "core/shared/CryptoStats.h"
#include "core/shared/UserDefaults.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestMain.h"
#include "support/TreePaths.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QtTest>

class EntryTest : public QObject
{
    Q_OBJECT

    // A local X display where no server listens: neither its socket file nor the abstract
    // socket of the same name exists.
    static QString silentDisplay()
    {
        QFile sockets(QStringLiteral("/proc/net/unix"));
        const QByteArray listening = sockets.open(QIODevice::ReadOnly) ? sockets.readAll() : QByteArray();
        for (int number = 97; number < 200; ++number) {
            const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
            if (!QFileInfo::exists(socket) && !listening.contains(socket.toLatin1() + '\n'))
                return QStringLiteral(":%1").arg(number);
        }
        return {};
    }

    // The sample coin card asks a port where nothing listens, never the real service.
    CryptoStats::Gate m_closedGate{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()))};
    QTemporaryDir m_samples;

private Q_SLOTS:
    void initTestCase() { CryptoStats::Gate::replaceShared(&m_closedGate); }
    void cleanupTestCase() { CryptoStats::Gate::replaceShared(nullptr); }

    void renderWeatherFolder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QString>>("folder");
        const QString program = QStringLiteral("/usr/bin/quillmor");
        const QString option = QStringLiteral("--render-weather");
        const auto some = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };

        QTest::newRow("absent") << QStringList{program} << std::optional<QString>();
        QTest::newRow("last argument: normal start") << QStringList{program, option} << std::optional<QString>();
        QTest::newRow("with a folder") << QStringList{program, option, QStringLiteral("/tmp/out")} << some("/tmp/out");
        QTest::newRow("after other arguments")
            << QStringList{program, QStringLiteral("--login-item"), option, QStringLiteral("out dir")} << some("out dir");
        QTest::newRow("second occurrence never looked at")
            << QStringList{program, option, QStringLiteral("/a"), option, QStringLiteral("/b")} << some("/a");
        QTest::newRow("no equals form") << QStringList{program, QStringLiteral("--render-weather=/a")} << std::optional<QString>();
        QTest::newRow("no prefix form") << QStringList{program, QStringLiteral("--render-weath"), QStringLiteral("/a")}
                                        << std::optional<QString>();
        QTest::newRow("compared whole") << QStringList{program, QStringLiteral("--render-weather-x"), QStringLiteral("/a")}
                                        << std::optional<QString>();
    }

    void renderWeatherFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<QString>, folder);
        QCOMPARE(KavriWorkspaceApp::renderWeatherFolder(arguments), folder);
    }

    void preWindowSteps_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<int>>("exitStatus");
        const QString program = QStringLiteral("/usr/bin/quillmor");
        QTest::newRow("normal start") << QStringList{program} << std::optional<int>();
        QTest::newRow("option last") << QStringList{program, QStringLiteral("--render-weather")} << std::optional<int>();
        QTest::newRow("render and exit")
            << QStringList{program, QStringLiteral("--render-weather"), m_samples.filePath(QStringLiteral("cards"))}
            << std::optional<int>(0);
    }

    // No launch writes the other platform's scroll-bar default; the sample pictures end
    // the process with status 0 before any window exists.
    void preWindowSteps()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<int>, exitStatus);
        QSettings().remove(QStringLiteral("AppleShowScrollBars"));
        QCOMPARE(KavriWorkspaceApp::runPreWindowSteps(arguments), exitStatus);
        QVERIFY(UserDefaults::string(QStringLiteral("AppleShowScrollBars")).isEmpty());
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    void optionsWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("outStart");
        QTest::addColumn<int>("errLines");
        QTest::addColumn<QString>("errHas");
        QTest::addColumn<QString>("display");
        const QString none;
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: KavriWorkspaceApp [options]\n" << 0 << "" << none;
        QTest::newRow("-h after a Qt option") << QStringList{"-platform", "xcb", "-h"} << 0 << "Usage: " << 0 << "" << none;
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "Quillmor " << 0 << "" << none;
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << 2 << "" << 1 << "--frobnicate" << none;
        QTest::newRow("unknown after known") << QStringList{"--login-item", "-x"} << 2 << "" << 1 << "-x" << none;
        // The sample folder is the word after its option, whatever it looks like.
        QTest::newRow("folder named like an option") << QStringList{"--render-weather", "--version", "--bogus"} << 2 << "" << 1
                                                     << "--bogus" << none;
        // A start that needs windows says so in one line instead of Qt's abort and core dump.
        QTest::newRow("a start") << QStringList{"--login-item"} << 1 << "" << 1 << "graphical session" << none;
        QTest::newRow("samples without their folder") << QStringList{"--render-weather"} << 2 << "" << 1 << "folder" << none;
        // A DISPLAY left from another session: the same one line, naming the display.
        const QString silent = silentDisplay();
        QTest::newRow("a display that does not answer") << QStringList{"--login-item"} << 1 << "" << 1
                                                        << silent + QStringLiteral(" (DISPLAY) could not be opened") << silent;
    }

    // The options answer before any window or display is needed: run without one, the
    // program prints and ends instead of failing to reach a display.
    void optionsWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitStatus);
        QFETCH(QString, outStart);
        QFETCH(int, errLines);
        QFETCH(QString, errHas);
        QFETCH(QString, display);
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
            environment.remove(QString::fromLatin1(name));
        if (!display.isEmpty())
            environment.insert(QStringLiteral("DISPLAY"), display);
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(TreePaths::appProgram(), arguments);
        QVERIFY(program.waitForFinished(20000));
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == exitStatus, qPrintable(err));
        QVERIFY2(outStart.isEmpty() ? out.isEmpty() : out.startsWith(outStart), qPrintable(out));
        QCOMPARE(err.count(u'\n'), errLines);
        QVERIFY2(err.contains(errHas), qPrintable(err));
        QVERIFY(QDir(home.path()).isEmpty()); // nothing started that writes
    }

    // The help names every kind of picture the samples option writes.
    void helpNamesWhatTheSamplesDraw()
    {
        const QString help = CommandLine::read({QStringLiteral("quillmor"), QStringLiteral("--help")}).out;
        for (const char *kind : {"weathers", "Claude Code", "dates", "coins", "weather strips"})
            QVERIFY2(help.contains(QLatin1String(kind)), kind);
    }

    // What counts as a display: any of the variables, or Qt's own option; the samples draw
    // offscreen. "--render-weather" without its folder starts the program where it can.
    void withoutDisplay_data()
    {
        using Display = CommandLine::Display;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Display>("display");
        QTest::addColumn<std::optional<int>>("exitStatus");
        QTest::addColumn<QString>("errHas");
        const QString program = QStringLiteral("/usr/bin/quillmor");
        const QString samples = QStringLiteral("--render-weather");
        const std::optional<int> starts;
        QTest::newRow("X11") << QStringList{program} << Display{QStringLiteral(":0"), {}, {}} << starts << "";
        QTest::newRow("Wayland") << QStringList{program} << Display{{}, QStringLiteral("wayland-0"), {}} << starts << "";
        QTest::newRow("a platform named") << QStringList{program} << Display{{}, {}, QStringLiteral("offscreen")} << starts << "";
        QTest::newRow("-platform") << QStringList{program, QStringLiteral("-platform"), QStringLiteral("offscreen")} << Display{}
                                   << starts << "";
        QTest::newRow("--platform=") << QStringList{program, QStringLiteral("--platform=offscreen")} << Display{} << starts << "";
        QTest::newRow("samples with a folder") << QStringList{program, samples, QStringLiteral("/tmp/out")} << Display{} << starts << "";
        QTest::newRow("samples without a folder, with a display")
            << QStringList{program, samples} << Display{QStringLiteral(":0"), {}, {}} << starts << "";
        QTest::newRow("nothing") << QStringList{program} << Display{} << std::optional<int>(1)
                                 << "quillmor: needs a graphical session, but neither DISPLAY nor WAYLAND_DISPLAY is set\n";
        QTest::newRow("samples without a folder") << QStringList{program, samples} << Display{} << std::optional<int>(2)
                                                  << "--render-weather needs the folder";
    }
    void withoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Display, display);
        QFETCH(std::optional<int>, exitStatus);
        QFETCH(QString, errHas);
        const CommandLine::Answer answer = CommandLine::withoutDisplay(arguments, display);
        QCOMPARE(answer.exitStatus, exitStatus);
        QVERIFY(answer.out.isEmpty());
        QVERIFY2(answer.err.contains(errHas) && answer.err.isEmpty() == errHas.isEmpty(), qPrintable(answer.err));
    }

    // Only where Qt would try DISPLAY's X server alone is it asked, and its silence answers
    // like a missing display.
    void unansweredDisplay_data()
    {
        using Display = CommandLine::Display;
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Display>("display");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<std::optional<int>>("exitStatus");
        const QString program = QStringLiteral("/usr/bin/quillmor");
        const QString stale = QStringLiteral("localhost:10.0");
        const std::optional<int> starts;
        const std::optional<int> ends(1);
        QTest::newRow("answers") << QStringList{program} << Display{stale, {}, {}} << true << true << starts;
        QTest::newRow("silent") << QStringList{program} << Display{stale, {}, {}} << false << true << ends;
        QTest::newRow("silent, xcb named") << QStringList{program} << Display{stale, {}, QStringLiteral("xcb")} << false << true << ends;
        QTest::newRow("silent, -platform xcb") << QStringList{program, QStringLiteral("-platform"), QStringLiteral("xcb")}
                                               << Display{stale, {}, {}} << false << true << ends;
        QTest::newRow("silent, Wayland tried first")
            << QStringList{program} << Display{stale, QStringLiteral("wayland-0"), {}} << false << false << starts;
        QTest::newRow("silent, in a Wayland session")
            << QStringList{program} << Display{stale, {}, {}, QStringLiteral("wayland")} << false << false << starts;
        QTest::newRow("silent, offscreen named")
            << QStringList{program} << Display{stale, {}, QStringLiteral("offscreen")} << false << false << starts;
        QTest::newRow("silent, --platform=offscreen over xcb")
            << QStringList{program, QStringLiteral("--platform=offscreen")} << Display{stale, {}, QStringLiteral("xcb")} << false
            << false << starts;
        QTest::newRow("no DISPLAY") << QStringList{program} << Display{} << false << false << starts;
    }
    void unansweredDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Display, display);
        QFETCH(bool, answers);
        QFETCH(bool, asked);
        QFETCH(std::optional<int>, exitStatus);
        QStringList askedFor;
        const CommandLine::Answer answer = CommandLine::withUnansweredDisplay(arguments, display, [&](const QString &name) {
            askedFor << name;
            return answers;
        });
        QCOMPARE(askedFor, asked ? QStringList{display.display} : QStringList());
        QCOMPARE(answer.exitStatus, exitStatus);
        QVERIFY(answer.out.isEmpty());
        QCOMPARE(answer.err, exitStatus ? QStringLiteral("quillmor: needs a graphical session, but the display ") + display.display
                                              + QStringLiteral(" (DISPLAY) could not be opened\n")
                                        : QString());
    }
};

QUILLMOR_TEST(EntryTest)
#include "EntryTest.moc"
