#pragma once

#include <QObject>
#include <QString>

// The user's window-state switches ("settingsTab", "helpTopic", "macPresence", …) in the
// application's QSettings, apart from the settings file.
namespace UserDefaults {
QString string(const QString &key);
void setString(const QString &key, const QString &value);
} // namespace UserDefaults

// Announces every change made through UserDefaults, so that what follows a switch (the
// tray icon, the quit commands) can follow it at once. Main thread.
class UserDefaultsChanges : public QObject
{
    Q_OBJECT
public:
    static UserDefaultsChanges &instance();

Q_SIGNALS:
    void changed(const QString &key);

private:
    UserDefaultsChanges() = default;
};
