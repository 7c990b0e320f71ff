#pragma once

#include <QString>

// The user's window-state switches ("settingsTab", "helpTopic", …) in the application's
// QSettings, apart from the settings file.
namespace UserDefaults {
QString string(const QString &key);
void setString(const QString &key, const QString &value);
} // namespace UserDefaults
