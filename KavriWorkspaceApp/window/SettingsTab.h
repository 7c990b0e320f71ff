#pragma once

#include <QList>
#include <QString>

#include <optional>

// The tabs of the settings window, in their order.
enum class SettingsTab {
    general,
    location,
    bars,
    debugBridge,
    privacy,
};

namespace SettingsTabs {
// The user default that holds the tab shown last.
inline const QString storedKey = QStringLiteral("settingsTab");

QList<SettingsTab> all();
QString rawValue(SettingsTab tab);
std::optional<SettingsTab> fromRawValue(const QString &raw);
QString title(SettingsTab tab);
QString symbol(SettingsTab tab);

// The tab shown last; general when none is stored or the stored text names no tab.
SettingsTab stored();
void store(SettingsTab tab);
} // namespace SettingsTabs
