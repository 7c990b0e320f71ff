#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// This application as a login item: an XDG autostart entry in the user's autostart folder.
// The entry starts the program with launchArgument, so a launch at login can be told
// from one by hand.
class LoginItem
{
public:
    // The values of the system's registration status; this system never waits for the
    // user's approval.
    enum class Status { notRegistered = 0, enabled = 1, requiresApproval = 2 };

    static constexpr const char *launchArgument = "--login-item";
    static constexpr const char *entryName = "com.tavelmoor.kavriworkspacemac.desktop";

    // $XDG_CONFIG_HOME/autostart.
    static QString defaultFolder();
    // `program` is the executable the entry starts; by default this one.
    explicit LoginItem(QString folder = defaultFolder(), QString program = QString());

    Status status() const;
    // Write or remove the entry; false with the reason in `error`.
    bool registerItem(QString *error);
    bool unregisterItem(QString *error);

    QString entryPath() const { return m_folder + QLatin1Char('/') + QLatin1String(entryName); }
    // Whether these program arguments are those of a launch at login.
    static bool isLoginLaunch(const QStringList &arguments);

    // The Exec line's program, quoted as desktop entries want it; none when the path
    // cannot stand in an entry (a line break).
    static std::optional<QString> quotedProgram(const QString &path);

private:
    QString m_folder;
    QString m_program;
};
