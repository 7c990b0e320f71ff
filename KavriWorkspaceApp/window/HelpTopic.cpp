/*
 * Converts help topics to and from raw names through a case table. It gives each topic a title, a
 * symbol and a manual anchor, and keeps the current topic in the user defaults under storedKey.
 * stored and store round-trip through the raw names, so a stored name is read back only when it
 * matches a table row.
 */
#include "window/HelpTopic.h"

#include "core/CaseTable.h"
#include "core/shared/UserDefaults.h"
#include "design/SymbolIcons.h"

namespace {
constexpr CaseTable<HelpTopic, 3> kHelpTopics{{
    {HelpTopic::connecting, "connecting"},
    {HelpTopic::debugBridge, "debugBridge"},
    {HelpTopic::onTheBar, "onTheBar"},
}};
// A compile-time check over the table, with onTheBar given as the enum's last case.
static_assert(CaseTables::listsEveryCase(kHelpTopics, HelpTopic::onTheBar));
} // namespace

namespace HelpTopics {

QList<HelpTopic> all()
{
    // The table's row order sets the order of the sidebar, the Help menu and the stacked pages,
    // which are indexed by it.
    return CaseTables::cases(kHelpTopics);
}

QString rawValue(HelpTopic topic)
{
    return CaseTables::name(kHelpTopics, topic);
}

std::optional<HelpTopic> fromRawValue(const QString &raw)
{
    return CaseTables::fromName(kHelpTopics, raw);
}

QString title(HelpTopic topic)
{
    switch (topic) {
    case HelpTopic::connecting:
        return QStringLiteral("Connecting Your DiveVez");
    case HelpTopic::debugBridge:
        return QStringLiteral("Turning On the Debug Bridge");
    case HelpTopic::onTheBar:
        return QStringLiteral("Settings on the DiveVez Itself");
    }
    return {};
}

QString symbol(HelpTopic topic)
{
    switch (topic) {
    case HelpTopic::connecting:
        return u"cable.connector"_symbol;
    case HelpTopic::debugBridge:
        return u"wrench.and.screwdriver"_symbol;
    case HelpTopic::onTheBar:
        return u"rectangle.on.rectangle.angled"_symbol;
    }
    return {};
}

QString anchor(HelpTopic topic)
{
    switch (topic) {
    case HelpTopic::connecting:
        return QStringLiteral("power--the-usb-cable--read-this-first");
    case HelpTopic::debugBridge:
        return QStringLiteral("turn-on-the-debug-bridge-adb-on-the-bar");
    case HelpTopic::onTheBar:
        return QStringLiteral("settings-on-the-divevez-itself");
    }
    return {};
}

HelpTopic stored()
{
    // Unknown or empty stored text, for example a renamed topic, falls back to connecting.
    return fromRawValue(UserDefaults::string(storedKey)).value_or(HelpTopic::connecting);
}

void store(HelpTopic topic)
{
    UserDefaults::setString(storedKey, rawValue(topic));
}

} // namespace HelpTopics
