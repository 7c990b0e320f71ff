#include "window/SettingsTab.h"

#include "core/CaseTable.h"
#include "core/shared/UserDefaults.h"
#include "design/SymbolIcons.h"

namespace {
constexpr CaseTable<SettingsTab, 5> kSettingsTabs{{
    {SettingsTab::general, "general"},
    {SettingsTab::location, "location"},
    {SettingsTab::bars, "bars"},
    {SettingsTab::debugBridge, "debugBridge"},
    {SettingsTab::privacy, "privacy"},
}};
static_assert(CaseTables::listsEveryCase(kSettingsTabs, SettingsTab::privacy));
} // namespace

namespace SettingsTabs {

QList<SettingsTab> all()
{
    return CaseTables::cases(kSettingsTabs);
}

QString rawValue(SettingsTab tab)
{
    return CaseTables::name(kSettingsTabs, tab);
}

std::optional<SettingsTab> fromRawValue(const QString &raw)
{
    return CaseTables::fromName(kSettingsTabs, raw);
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
