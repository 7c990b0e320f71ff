#include "app/CommandLine.h"

#include "core/AppInfo.h"
#include "platform/LoginItem.h"

#include <QFileInfo>

#include <cstdio>

namespace CommandLine {

namespace {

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

QString qtName(const QString &argument)
{
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // "-style=fusion" and "-qmljsdebugger=…" carry their value.
    if (const qsizetype equals = name.indexOf(u'='); equals > 0)
        name.truncate(equals);
    return name;
}

QString usage(const QString &program)
{
    return QStringLiteral("Usage: ") + program + QStringLiteral(" [options]\n")
        + AppInfo::displayName() + QStringLiteral(" puts this computer's cards, pages and feeds on the DiveVez bar.\n\n"
          "Options:\n"
          "  -h, --help                 Show this help and exit.\n"
          "  --version                  Show the version and exit.\n"
          "  --login-item               Start as a launch at login does: in the tray when the tray icon is on.\n"
          "  --render-weather <folder>  Draw the sample cards into <folder> and exit.\n\n"
          "Qt's own options (-platform, -style, -session, ...) are taken as well.\n");
}

} // namespace

Answer read(const QStringList &arguments)
{
    const QString program = arguments.isEmpty() ? AppInfo::displayName() : QFileInfo(arguments.first()).fileName();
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
        if (kQtAlone.contains(name) || name == u"qmljsdebugger")
            continue;
        if (kQtWithValue.contains(name)) {
            if (!argument.contains(u'='))
                ++i;
            continue;
        }
        return {2, {}, program + QStringLiteral(": unknown option ") + argument + QStringLiteral(" (see --help)\n")};
    }
    return {};
}

std::optional<int> answerBeforeStart(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const Answer answer = read(arguments);
    if (!answer.out.isEmpty())
        std::fputs(answer.out.toLocal8Bit().constData(), stdout);
    if (!answer.err.isEmpty())
        std::fputs(answer.err.toLocal8Bit().constData(), stderr);
    std::fflush(stdout);
    return answer.exitStatus;
}

} // namespace CommandLine
