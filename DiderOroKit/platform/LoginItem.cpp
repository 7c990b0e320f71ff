/*
 * Registers this program as a login item by writing an XDG autostart desktop entry into a folder,
 * and unregisters it by deleting that file. status reads the entry back and treats it as off when
 * the desktop has disabled it. registerItem quotes the program path for the Exec line, then
 * creates the folder and writes the entry. isLoginLaunch recognises the marker argument that the
 * entry adds.
 */
#include "platform/LoginItem.h"

#include "foundation/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

namespace {
// Each line is trimmed before it is compared, so indented keys still match. Either marker turns
// the entry off. An entry with neither marker counts as on, and so does an empty file.
bool isOn(const QByteArray &entry)
{
    // The desktop's own settings turn an entry off without removing it.
    for (const QByteArray &raw : entry.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
    }
    return true;
}
} // namespace

QString LoginItem::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

LoginItem::LoginItem(QString folder, QString program)
    : m_folder(std::move(folder))
    , m_program(program.isEmpty() ? QCoreApplication::applicationFilePath() : std::move(program))
{
}

// A missing or unreadable file counts as not registered, the same as a disabled entry. This code
// never returns requiresApproval.
LoginItem::Status LoginItem::status() const
{
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return Status::notRegistered;
    return isOn(file.readAll()) ? Status::enabled : Status::notRegistered;
}

// Escapes in two passes, and the order matters. Example: a"b becomes a\"b in the first pass, then
// its backslash is doubled to a\\"b, and the result is wrapped as "a\\"b". A path 50% becomes
// "50%%". Any path with a CR or LF is refused.
std::optional<QString> LoginItem::quotedProgram(const QString &path)
{
    if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r')))
        return std::nullopt;
    QString quoted;
    for (const QChar c : path) {
        // These four characters must be backslash-escaped inside a quoted Exec argument.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    // The value itself is a string: its backslashes are escaped once more. A "%" would
    // start a field code.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool LoginItem::registerItem(QString *error)
{
    const std::optional<QString> program = quotedProgram(m_program);
    if (!program) {
        *error = QStringLiteral("the program's path cannot stand in an autostart entry");
        return false;
    }
    // The whole entry is rewritten on every call, so registering twice gives the same file. Exec
    // holds the quoted program followed by launchArgument.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Quillmor\n"
                                         "Exec=%1 %2\n"
                                         "Icon=com.tavelmoor.kavriworkspacemac\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(*program, QLatin1String(launchArgument));
    // mkpath also succeeds when the folder already exists. The error names the folder, not the
    // entry file.
    if (!QDir().mkpath(m_folder) || !Store::writePrivate(entry.toUtf8(), entryPath())) {
        *error = QStringLiteral("the autostart entry could not be written to ") + m_folder;
        return false;
    }
    return true;
}

bool LoginItem::unregisterItem(QString *error)
{
    // A missing entry counts as success, so unregistering twice does no harm.
    if (!QFile::exists(entryPath()))
        return true;
    QFile file(entryPath());
    if (!file.remove()) {
        *error = QStringLiteral("the autostart entry could not be removed: ") + file.errorString();
        return false;
    }
    return true;
}

bool LoginItem::isLoginLaunch(const QStringList &arguments)
{
    // mid(1) skips the program's own path. The argument must match exactly; a prefix does not
    // count.
    return arguments.mid(1).contains(QLatin1String(launchArgument));
}
