/*
 * Holds the built-in help as lists of HelpItem values, one list per topic, built fresh on each
 * call. Small helpers fill only the fields that a kind uses. items picks a list by topic, and the
 * Help view turns each item into a widget in the list's order. The debug bridge's step titles come
 * from AdbStep::titles, so the help and the setup screen use the same wording.
 */
#include "window/HelpContent.h"

#include "design/SymbolIcons.h"
#include "settings/AdbStep.h"

// The texts keep the application's typography: non-breaking hyphens (U+2011) in "USB‑OTG",
// "PC‑LINK" and "Wi‑Fi", an en dash in "9–20 V" and right arrows.
namespace HelpContent {

namespace {
// Non-step kinds leave title and symbol empty, since only steps show them.
HelpItem helpText(const QString &text) { return {HelpItem::Kind::text, text, {}, {}}; }
HelpItem helpHeading(const QString &text) { return {HelpItem::Kind::heading, text, {}, {}}; }
HelpItem helpAttention(const QString &text) { return {HelpItem::Kind::attention, text, {}, {}}; }
HelpItem helpNote(const QString &text) { return {HelpItem::Kind::note, text, {}, {}}; }
// The parameter order differs from the struct's field order: the initializer puts text after kind,
// then title, then symbol.
HelpItem helpStep(const QString &symbol, const QString &title, const QString &text)
{
    return {HelpItem::Kind::step, text, title, symbol};
}
} // namespace

QList<HelpItem> connectingHelp()
{
    // The list is returned by value, so a caller may keep or change its copy without affecting
    // later calls.
    return {
        helpText(QStringLiteral("Quillmor controls the DiveVez over your network. The computer and the bar must be on the same "
                                "network; Quillmor needs no USB cable.")),
        helpHeading(QStringLiteral("The bar has two USB ports")),
        helpStep(u"bolt"_symbol, QStringLiteral("USB\u2011OTG: power"),
                 QStringLiteral("A fast charger (PD or QC) or the 12 V adapter. Fast charging is fine on this port.")),
        helpStep(u"cable.connector.slash"_symbol, QStringLiteral("PC\u2011LINK: leave it unplugged"),
                 QStringLiteral("On a computer the bar becomes a USB keyboard, and its WiFi ADB switch turns off, which "
                                "Quillmor needs for the bar apps.")),
        helpAttention(QStringLiteral("Never plug a laptop or phone fast charger into PC\u2011LINK. It is 5 V only; a 9\u201320 V "
                                     "charger can damage the bar's mainboard.")),
        helpHeading(QStringLiteral("Finding the bar")),
        helpText(QStringLiteral("If Quillmor does not find the bar, check that it is on the same Wi\u2011Fi as this computer (on "
                                "the bar: Control Center \u2192 Wi\u2011Fi) and that a firewall on this computer lets UDP ports "
                                "5319 and 5320 through. On another subnet or a VPN, use Connect by Address with the address the "
                                "bar shows under Settings \u2192 Network.")),
    };
}

QList<HelpItem> debugBridgeHelp()
{
    // The three steps read titles 0 to 2, so AdbStep::titles() must hold at least three entries;
    // on a shorter list QList::at is out of range.
    const QStringList step = AdbStep::titles();
    return {
        helpText(QStringLiteral("Quillmor installs its bar apps, restarts the bar's launcher and keeps the bar's screen on through "
                                "Android's debug bridge (ADB). You set it up once. Settings \u2192 Debug Bridge shows a tick next "
                                "to each step that is done.")),
        helpStep(u"1.circle"_symbol, step.at(0),
                 QStringLiteral("In a terminal: sudo apt install adb (for a bar on USB also android-sdk-platform-tools-common).")),
        helpStep(u"2.circle"_symbol, step.at(1),
                 QStringLiteral("Become a developer on the bar: long-press the Settings button on its home screen, open About "
                                "tablet and tap Build number seven times, until the bar says you are now a developer. Go back, "
                                "then System \u2192 Advanced \u2192 Developer options; under Debugging, switch on WiFi ADB. In "
                                "Quillmor, open Settings \u2192 Debug Bridge and press Refresh. When the bar asks Allow "
                                "debugging?, tick Always allow from this computer and tap Allow.")),
        helpStep(u"3.circle"_symbol, step.at(2),
                 QStringLiteral("Press Keep On After Reboots. Without it the bar turns WiFi ADB off at every reboot. Quillmor sets "
                                "the bar's ADB port to stay at 5555 and switches USB debugging on, which Android needs to start "
                                "the bridge at boot.")),
        helpAttention(QStringLiteral("While WiFi ADB is on, every device on your network can open a shell on the bar. Turn on Only "
                                     "this computer may connect in Settings \u2192 Debug Bridge, or keep the bar on a network you "
                                     "trust.")),
        helpNote(QStringLiteral("Plugging PC\u2011LINK into a computer turns WiFi ADB off. If the bar stops answering after a reboot, "
                                "switch WiFi ADB on again at the bar and press Keep On After Reboots.")),
    };
}

// Each step pairs a symbol with a setting that is changed on the bar, and its text says where to
// find that setting.
QList<HelpItem> onTheBarHelp()
{
    return {
        helpText(QStringLiteral("A few things can only be set on the bar, because its protocol has no command for them.")),
        helpStep(u"clock"_symbol, QStringLiteral("Time and time zone"),
                 QStringLiteral("On the bar: Settings \u2192 Time. The bar keeps the time itself over the internet.")),
        helpStep(u"wifi"_symbol, QStringLiteral("Wi\u2011Fi"),
                 QStringLiteral("Joined on the bar. Quillmor can list nearby networks but cannot join one.")),
        helpStep(u"dot.radiowaves.left.and.right"_symbol, QStringLiteral("Bluetooth"),
                 QStringLiteral("Managed on the bar: the module mesh and waking a computer.")),
        helpStep(u"moon"_symbol, QStringLiteral("Screen timeout"),
                 QStringLiteral("On the bar: Settings \u2192 Screen timeout (30 s to 5 min, or Never). To keep the screen on while "
                                "someone is at the desk, use Keep the screen on in Bar System.")),
    };
}

// The switch has no default, so the compiler can warn when a HelpTopic case is added without
// content.
QList<HelpItem> items(HelpTopic topic)
{
    switch (topic) {
    case HelpTopic::connecting:
        return connectingHelp();
    case HelpTopic::debugBridge:
        return debugBridgeHelp();
    case HelpTopic::onTheBar:
        return onTheBarHelp();
    }
    // Reached only for a value outside the enum's cases. It yields an empty list, so the page
    // shows only its heading and the manual button.
    return {};
}

} // namespace HelpContent
