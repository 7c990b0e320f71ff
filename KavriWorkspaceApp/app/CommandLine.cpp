/*
 * Turns the command line and the environment into answers before any QApplication exists, so that
 * help, the version, an unknown option or a missing or silent display end the process with a
 * message instead of a Qt abort. read(), withoutDisplay() and withUnansweredDisplay() only compute
 * an Answer from the values they are given, and the X server check comes in as a function.
 * answerBeforeStart() and answerWithoutDisplay() convert argv, run them and print the texts
 * through tell(). Every scan starts after the program path and steps over the folder that follows
 * "--render-weather".
 */
#include "app/CommandLine.h"

#include "app/XServer.h"
#include "core/AppInfo.h"
#include "platform/LoginItem.h"

#include <QFileInfo>

#include <cstdio>

namespace CommandLine {

namespace {

// Compared whole: "--render-weather=x" does not match, so read() treats it as an unknown option.
const QString kRenderWeather = QStringLiteral("--render-weather");

// Qt's own options that the application object takes, with and without a value. Qt reads
// them with one dash or two.
const QStringList kQtWithValue{QStringLiteral("platform"), QStringLiteral("platformpluginpath"), QStringLiteral("platformtheme"),
                               QStringLiteral("plugin"), QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
                               QStringLiteral("qwindowtitle"), QStringLiteral("session"), QStringLiteral("display"),
                               QStringLiteral("geometry"), QStringLiteral("style"), QStringLiteral("stylesheet"),
                               QStringLiteral("name"), QStringLiteral("title")};
const QStringList kQtAlone{QStringLiteral("reverse"), QStringLiteral("widgetcount"), QStringLiteral("nograb"),
                           QStringLiteral("dograb"), QStringLiteral("sync")};

// Strips one dash or two and everything from the first "=" on, so "--style=fusion" and "-style"
// both give "style". An "=" right after the dashes stays, because its index is 0.
QString qtName(const QString &argument)
{
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // "-style=fusion" and "-qmljsdebugger=…" carry their value.
    if (const qsizetype equals = name.indexOf(u'='); equals > 0)
        name.truncate(equals);
    return name;
}

// The file name of the program path, so "/opt/app/run" gives "run". The display name is used only
// when the list is empty.
QString programName(const QStringList &arguments)
{
    return arguments.isEmpty() ? AppInfo::displayName() : QFileInfo(arguments.first()).fileName();
}

// The platform Qt is told to use: a "-platform" option over QT_QPA_PLATFORM; empty when none is.
QString namedPlatform(const QStringList &arguments, const QString &fromEnvironment)
{
    // Each "-platform" found replaces the value so far, so the last one wins:
    // QT_QPA_PLATFORM=wayland with "-platform xcb" gives "xcb". A "-platform" with nothing after
    // it gets an empty string from value().
    QString platform = fromEnvironment;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == kRenderWeather) {
            // Skipping the folder keeps a folder named like "-platform" from being read as the
            // option.
            ++i; // its folder
            continue;
        }
        // qtName() compares the whole name, so "-platformtheme" is not taken for "-platform".
        if (!argument.startsWith(u'-') || qtName(argument) != u"platform")
            continue;
        if (const qsizetype equals = argument.indexOf(u'='); equals > 0)
            platform = argument.mid(equals + 1);
        else
            platform = arguments.value(++i);
    }
    return platform;
}

QString usage(const QString &program)
{
    return QStringLiteral("Usage: ") + program + QStringLiteral(" [options]\n")
        + AppInfo::displayName() + QStringLiteral(" puts this computer's cards, pages and feeds on the DiveVez bar.\n\n"
          "Options:\n"
          "  -h, --help                 Show this help and exit.\n"
          "  --version                  Show the version and exit.\n"
          "  --login-item               Start as a launch at login does: in the tray when the tray icon is on.\n"
          "  --render-weather <folder>  Draw sample cube cards (four weathers, Claude Code, two dates,\n"
          "                             two coins) and four weather strips for the bar into <folder>\n"
          "                             as PNG files, and exit.\n\n"
          "Qt's own options (-platform, -style, -session, ...) are taken as well.\n");
}

} // namespace

// Arguments are checked in order, and the first one that decides returns. "--bogus --help" ends
// with status 2, while "--help --bogus" prints the usage with status 0. Arguments without a dash,
// and "-" alone, pass untouched.
Answer read(const QStringList &arguments)
{
    const QString program = programName(arguments);
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == u"--help" || argument == u"-h")
            return {0, usage(program), {}};
        if (argument == u"--version")
            return {0, AppInfo::displayName() + u' ' + AppInfo::version() + u'\n', {}};
        if (argument == QLatin1String(LoginItem::launchArgument))
            continue;
        if (argument == kRenderWeather) {
            ++i; // its folder
            continue;
        }
        if (!argument.startsWith(u'-') || argument == u"-")
            continue;
        const QString name = qtName(argument);
        // "-qmljsdebugger" carries its value only after "=", so it never takes the next argument.
        if (kQtAlone.contains(name) || name == u"qmljsdebugger")
            continue;
        // A value option written without "=" takes the next argument: "-style fusion" skips
        // "fusion", while "-style=fusion" skips nothing.
        if (kQtWithValue.contains(name)) {
            if (!argument.contains(u'='))
                ++i;
            continue;
        }
        return {2, {}, program + QStringLiteral(": unknown option ") + argument + QStringLiteral(" (see --help)\n")};
    }
    // No exit status, so the program starts.
    return {};
}

Display Display::fromEnvironment()
{
    // Unset variables read as empty strings.
    return {qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"), qEnvironmentVariable("QT_QPA_PLATFORM"),
            qEnvironmentVariable("XDG_SESSION_TYPE")};
}

Answer withoutDisplay(const QStringList &arguments, const Display &display)
{
    // Any one of DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM lets Qt pick a platform;
    // XDG_SESSION_TYPE alone does not count.
    if (!display.display.isEmpty() || !display.waylandDisplay.isEmpty() || !display.platform.isEmpty())
        return {};
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The first "--render-weather" decides. With anything after it the samples are drawn
        // offscreen; as the last argument it stops the scan, which leads to the missing-folder
        // message below.
        if (argument == kRenderWeather) {
            if (i + 1 < arguments.size())
                return {}; // the samples are drawn offscreen
            break;
        }
        // A "-platform" anywhere tells Qt where windows go, whatever its value.
        if (argument.startsWith(u'-') && qtName(argument) == u"platform")
            return {};
    }
    const QString program = programName(arguments);
    if (!arguments.isEmpty() && arguments.last() == kRenderWeather)
        return {2, {}, program + QStringLiteral(": --render-weather needs the folder to draw into (see --help)\n")};
    return {1, {}, program + QStringLiteral(": needs a graphical session, but neither DISPLAY nor WAYLAND_DISPLAY is set\n")};
}

// Only a set DISPLAY matters here; the platform comes from "-platform" over QT_QPA_PLATFORM.
Answer withUnansweredDisplay(const QStringList &arguments, const Display &display, const XServerAnswers &answers)
{
    if (display.display.isEmpty())
        return {};
    const QString platform = namedPlatform(arguments, display.platform);
    // Only the text before the first ":" is compared. "xcb" and "xcb:…" go on to the server check,
    // while "wayland;xcb" or "offscreen" return nothing.
    if (platform.isEmpty()) {
        // Left to choose, Qt tries Wayland first where the session offers it, and X after it.
        if (!display.waylandDisplay.isEmpty() || display.sessionType == u"wayland")
            return {};
    } else if (platform.section(u':', 0, 0) != u"xcb") {
        return {}; // another platform (offscreen, wayland, a list to fall back through) needs no X server
    }
    // The only call to `answers`, made when X is Qt's sole choice.
    if (answers(display.display))
        return {};
    return {1, {}, programName(arguments) + QStringLiteral(": needs a graphical session, but the display ") + display.display
                + QStringLiteral(" (DISPLAY) could not be opened\n")};
}

namespace {

// The arguments in the local 8-bit encoding, the program path first, as read() expects.
QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Prints `out` to standard output and `err` to standard error when they are set, and hands the
// exit status back unchanged. An empty Answer prints nothing and returns none.
std::optional<int> tell(const Answer &answer)
{
    if (!answer.out.isEmpty())
        std::fputs(answer.out.toLocal8Bit().constData(), stdout);
    if (!answer.err.isEmpty())
        std::fputs(answer.err.toLocal8Bit().constData(), stderr);
    std::fflush(stdout);
    return answer.exitStatus;
}

} // namespace

std::optional<int> answerBeforeStart(int argc, char *argv[])
{
    return tell(read(argumentsOf(argc, argv)));
}

std::optional<int> answerWithoutDisplay(int argc, char *argv[])
{
    const QStringList arguments = argumentsOf(argc, argv);
    const Display display = Display::fromEnvironment();
    Answer answer = withoutDisplay(arguments, display);
    // The X server is asked only when withoutDisplay() let the start go on; a missing display
    // already ends with its own message.
    if (!answer.exitStatus)
        answer = withUnansweredDisplay(arguments, display, &XServer::answers);
    return tell(answer);
}

} // namespace CommandLine
