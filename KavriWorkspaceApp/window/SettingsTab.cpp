#include "window/SettingsTab.h"

#include "design/SymbolIcons.h"
#include "window/UserDefaults.h"

namespace SettingsTabs {

QList<SettingsTab> all()
{
    return {SettingsTab::general, SettingsTab::location, SettingsTab::bars, SettingsTab::debugBridge,
            SettingsTab::privacy};
}

QString rawValue(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("general");
    case SettingsTab::location:
        return QStringLiteral("location");
    case SettingsTab::bars:
        return QStringLiteral("bars");
    case SettingsTab::debugBridge:
        return QStringLiteral("debugBridge");
    case SettingsTab::privacy:
        return QStringLiteral("privacy");
    }
    return QStringLiteral("general");
}

std::optional<SettingsTab> fromRawValue(const QString &raw)
{
    for (SettingsTab tab : all()) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

QString title(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return QStringLiteral("General");
    case SettingsTab::location:
        return QStringLiteral("Location & Units");
    case SettingsTab::bars:
        return QStringLiteral("Bars");
    case SettingsTab::debugBridge:
        return QStringLiteral("Debug Bridge");
    case SettingsTab::privacy:
        return QStringLiteral("Privacy");
    }
    return {};
}

QString symbol(SettingsTab tab)
{
    switch (tab) {
    case SettingsTab::general:
        return u"gearshape"_symbol;
    case SettingsTab::location:
        return u"location"_symbol;
    case SettingsTab::bars:
        return u"rectangle.on.rectangle.angled"_symbol;
    case SettingsTab::debugBridge:
        return u"wrench.and.screwdriver"_symbol;
    case SettingsTab::privacy:
        return u"hand.raised"_symbol;
    }
    return {};
}

SettingsTab stored()
{
    return fromRawValue(UserDefaults::string(storedKey)).value_or(SettingsTab::general);
}

void store(SettingsTab tab)
{
    UserDefaults::setString(storedKey, rawValue(tab));
}

} // namespace SettingsTabs
