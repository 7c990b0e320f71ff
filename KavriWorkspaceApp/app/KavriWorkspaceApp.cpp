#include "app/KavriWorkspaceApp.h"
#include "core/AppLogging.h"

#include "app/AppCommands.h"
#include "app/CommandLine.h"
#include "app/AppDelegate.h"
#include "app/MainWindowFactory.h"
#include "app/SingleInstance.h"
#include "app/snapshots/Snapshots.h"
#include "core/AppInfo.h"
#include "core/AppModel.h"
#include "cube/WeatherPreview.h"
#include "design/WheelFocusGuard.h"
#include "feeds/CalendarSource.h"
#include "foundation/PrivateTemporary.h"
#include "foundation/Store.h"
#include "platform/LoginItem.h"
#include "views/CalendarFolderChooser.h"
#include "window/HelpWindow.h"
#include "window/MainWindow.h"
#include "window/PeopleWindow.h"
#include "window/SettingsWindow.h"
#include "window/WindowActivation.h"
#include "window/WindowOpener.h"

#include <QApplication>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMainWindow>

#include <qcoro/qcorotask.h>

#include <cstdio>

namespace {
const QString kRenderWeather = QStringLiteral("--render-weather");

// What private writes cut short in an earlier run (a kill, a crash) left beside their
// targets, in every folder they write into: the application's folder with its subfolders,
// and in the shared autostart and defaults folders only the temporaries of our own files.
// Only the instance that holds the claim gets here, so a second launch never sweeps while
// the first one writes; the age limit covers any other process that uses these folders.
void removeLeftoverTemporaries(const QString &defaultsFile)
{
    const QList<PrivateTemporary::Place> places{
        {Store::defaultFolder(), QString(), true},
        {LoginItem::defaultFolder(), QLatin1String(LoginItem::entryName)},
        {QFileInfo(defaultsFile).absolutePath(), QFileInfo(defaultsFile).fileName()},
    };
    for (const PrivateTemporary::Place &place : places) {
        for (const QString &path : PrivateTemporary::removeStale(place))
            qCInfo(lcApp).noquote() << path + QStringLiteral(" was left by an interrupted write and is removed");
    }
}
} // namespace

int KavriWorkspaceApp::main(int argc, char *argv[])
{
    // --help, --version and unknown options answer before anything needs a display.
    if (const std::optional<int> status = CommandLine::answerBeforeStart(argc, argv))
        return *status;
    // The screenshot mode's first process needs no display: it runs before any QApplication.
    if (const std::optional<int> status = Snapshots::runParentIfRequested(argc, argv))
        return *status;
    useOffscreenForSamples(argc, argv);
    // Qt aborts without a display, or with one that does not answer; say which instead.
    if (const std::optional<int> status = CommandLine::answerWithoutDisplay(argc, argv))
        return *status;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("tavelmoor"));
    QApplication::setApplicationName(QStringLiteral("KavriWorkspaceMac"));
    QApplication::setApplicationDisplayName(AppInfo::displayName());
    QApplication::setApplicationVersion(AppInfo::version());
    QGuiApplication::setDesktopFileName(AppInfo::iconName());
    QApplication::setWindowIcon(AppInfo::icon());
    // Before any window: the wheel scrolls panes and changes no setting it passes over.
    WheelFocusGuard::install();
    // Before anything reads the user defaults: Qt would write an unreadable file back as junk keys.
    const QString defaultsFile = DefaultsFile::path(QApplication::organizationName(), QApplication::applicationName());
    const std::optional<DefaultsFile::SetAside> defaultsSetAside = DefaultsFile::setAsideIfUnreadable(defaultsFile);

    if (const std::optional<int> status = runPreWindowSteps(QApplication::arguments()))
        return *status;

    // Asking for calendars opens this window's chooser.
    CalendarSource::setDefaultChooser(&CalendarFolderChooser::choose);

    SingleInstance instance;
    if (!instance.claim()) {
        instance.askFirstToRaise([](bool delivered) {
            if (!delivered)
                std::fputs("Quillmor is already running but did not answer.\n", stderr);
            QCoreApplication::exit(delivered ? 0 : 1);
        });
        return QApplication::exec();
    }
    removeLeftoverTemporaries(defaultsFile);

    AppDelegate delegate;
    KavriWorkspaceApp application(delegate);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::willTerminate);
    application.setDefaultsSetAside(defaultsSetAside);
    application.launch(QApplication::arguments());
    application.answerLaterLaunches(instance);
    return QApplication::exec();
}

std::optional<int> KavriWorkspaceApp::runPreWindowSteps(const QStringList &arguments)
{
    if (const std::optional<int> status = Snapshots::runIfRequested())
        return status;
    if (const std::optional<QString> folder = renderWeatherFolder(arguments)) {
        // Nothing else runs yet, so waiting here holds up no one.
        return QCoro::waitFor(WeatherPreview::run(*folder));
    }
    return std::nullopt;
}

void KavriWorkspaceApp::useOffscreenForSamples(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The samples need no screen: without one they are drawn on the offscreen platform.
    if (renderWeatherFolder(arguments) && qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

std::optional<QString> KavriWorkspaceApp::renderWeatherFolder(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(kRenderWeather);
    if (at < 0 || at + 1 >= arguments.size())
        return std::nullopt;
    return arguments.at(at + 1);
}

KavriWorkspaceApp::KavriWorkspaceApp(AppDelegate &delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_commands(new AppCommands([&delegate] { return delegate.presence(); }, this))
    , m_opener(new WindowOpener(this))
{
}

// The opener's actions reach into this object and the delegate; it goes with them.
KavriWorkspaceApp::~KavriWorkspaceApp() = default;

void KavriWorkspaceApp::launch(const QStringList &arguments)
{
    // Closing the last window never ends Quillmor; only the quit commands do.
    QApplication::setQuitOnLastWindowClosed(false);
    declareWindows();
    m_commands->followWindows();
    m_delegate.willFinishLaunching(arguments);
    if (m_defaultsSetAside)
        m_delegate.model().tell(defaultsNotice(*m_defaultsSetAside));
    if (!m_delegate.takeHideLaunchWindow())
        openMainWindow();
    else
        qCInfo(lcApp) << "started at login: staying in the tray";
    m_delegate.didFinishLaunching();
}

QString KavriWorkspaceApp::defaultsNotice(const DefaultsFile::SetAside &setAside)
{
    const QString opening = QStringLiteral("Quillmor could not read its window settings (") + setAside.file + QStringLiteral("). ");
    if (setAside.keptAs.isEmpty())
        return opening + QStringLiteral("The file could not be copied and is left as it is.");
    return opening + QStringLiteral("They start from the defaults; a copy of the file was kept as ") + setAside.keptAs + u'.';
}

void KavriWorkspaceApp::answerLaterLaunches(SingleInstance &instance)
{
    connect(&instance, &SingleInstance::raiseRequested, this, [] { MainWindow::bringForward(); });
}

void KavriWorkspaceApp::declareWindows()
{
    m_opener->setOpenAction(WindowOpener::Window::main, [this] { openMainWindow(); });
    m_opener->setOpenAction(WindowOpener::Window::people, &PeopleWindow::showWindow);
    PeopleWindow::setContacts([this]() -> ContactStore & { return m_delegate.contacts(); });
    m_opener->setOpenAction(WindowOpener::Window::help, &HelpWindow::showWindow);
    // The settings window's panes read and change the model and the settings.
    m_opener->setOpenAction(WindowOpener::Window::settings, [this] {
        SettingsWindow::showWindow(m_delegate.model(), m_delegate.settings());
    });
}

void KavriWorkspaceApp::openMainWindow()
{
    QMainWindow *window = MainWindowFactory::create(m_delegate.model(), m_delegate.settings());
    m_commands->installMenus(window);
    WindowActivation::bringForward(window);
}
