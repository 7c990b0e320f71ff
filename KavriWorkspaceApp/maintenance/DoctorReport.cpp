/*
 * Builds the status report's text and the masks applied to it. text writes a header (date and
 * time, the selected bar, the chosen cards, the bindings), then one line per item of the doctor's
 * last run, then optional activity and wire-log sections. The two parts pass through
 * WireLog::forReport separately, with the same serials and masks. masks gathers network names and
 * secrets from the paired bars, the store's tokens, the cube's Wi-Fi, the settings and the page
 * secrets. Both functions return an empty result once the inputs' owner is gone, before any input
 * is called.
 */
#include "maintenance/DoctorReport.h"

#include "core/AppSettings.h"
#include "core/shared/Theme.h"
#include "foundation/Timing.h"
#include "maintenance/Doctor.h"
#include "maintenance/DoctorRows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <algorithm>

namespace DoctorReport {

namespace {

// Gives the lowercase word the report prints for the cube's switch mode, or an empty text for a
// value outside the three named modes.
QString switchModeWord(AppSettings::SwitchMode mode)
{
    switch (mode) {
    case AppSettings::SwitchMode::stay:
        return QStringLiteral("stay");
    case AppSettings::SwitchMode::timed:
        return QStringLiteral("timed");
    case AppSettings::SwitchMode::button:
        return QStringLiteral("button");
    }
    return {};
}

// A secret and, for a token set kept as JSON text, the tokens in it, which travel alone.
QStringList secretTexts(const QString &secret)
{
    // The whole secret is masked first. For example, {"access":"a","refresh":"r"} yields three
    // texts (the JSON, a and r), while text that is not a JSON object yields only itself.
    QStringList texts{secret};
    const QJsonDocument document = QJsonDocument::fromJson(secret.toUtf8());
    if (!document.isObject())
        return texts;
    // Only string values under these two keys are added; a missing key or a non-string value is
    // skipped.
    for (const QLatin1StringView key : {QLatin1StringView("access"), QLatin1StringView("refresh")}) {
        const QJsonValue token = document.object().value(key);
        if (token.isString())
            texts << token.toString();
    }
    return texts;
}

} // namespace

WireLog::ReportMasks masks(const Doctor &doctor, const AppSettings &settings)
{
    const DoctorInputs &in = doctor.inputs();
    WireLog::ReportMasks m;
    // Once the owner is gone, no input is called and the masks stay empty.
    if (!in.owner)
        return m;
    // Each paired bar adds its hotspot name, its saved network names and their passwords, its
    // hotspot password and the token the store keeps under its serial; an absent optional adds
    // nothing.
    for (const Store::PairedDiveVez &bar : in.pairedBars()) {
        if (bar.hotspotSSID)
            m.networks << *bar.hotspotSSID;
        if (bar.savedSSIDs)
            m.networks << *bar.savedSSIDs;
        if (bar.savedNetworks) {
            m.networks << bar.savedNetworks->keys();
            m.secrets << bar.savedNetworks->values();
        }
        if (bar.hotspotPassword)
            m.secrets << *bar.hotspotPassword;
        if (const std::optional<QString> token = in.store->loadToken(bar.serialNo))
            m.secrets << *token;
    }
    // Only cube entries that hold a Wi-Fi value add its network name and password.
    const CubeCondition::ModuleWiFiMap cubes = in.cube().wifi;
    for (auto it = cubes.cbegin(); it != cubes.cend(); ++it) {
        if (it.value()) {
            m.networks << it.value()->ssid;
            m.secrets << it.value()->password;
        }
    }
    m.places << settings.manualCity() << in.weatherPlaces();
    m.secrets << settings.accuWeatherKey();
    for (const QString &secret : in.pageSecrets())
        m.secrets << secretTexts(secret);
    return m;
}

QString text(const Doctor &doctor, const AppSettings &settings)
{
    const DoctorInputs &in = doctor.inputs();
    if (!in.owner)
        return {};
    const QLocale locale;
    QString out = QStringLiteral("Quillmor status report — ") + locale.toString(Timing::now().date(), QLocale::ShortFormat) + QLatin1Char(' ')
        + DoctorRows::timeWithSeconds(Timing::now())
        + QLatin1Char('\n');

    const std::optional<Store::PairedDiveVez> bar = in.selectedBar();
    const std::optional<QString> address = in.selectedAddress();
    // A missing bar prints "-" for its name and nothing for its serial; a missing address prints
    // "-".
    out += QStringLiteral("DiveVez ") + (bar ? bar->name : QStringLiteral("-")) + QLatin1Char(' ')
        + (bar ? bar->serialNo : QString()) + QStringLiteral(" @ ") + address.value_or(QStringLiteral("-")) + QLatin1Char('\n');

    out += QStringLiteral("Bar cards: ") + settings.coreCards().join(QStringLiteral(", ")) + QStringLiteral(" · published: ")
        + (settings.quillmorPagePublished() ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('\n');

    QStringList cubeCards;
    for (const Theme &card : settings.vivoCards())
        cubeCards << card.rawValue();
    out += QStringLiteral("Cube cards: ") + cubeCards.join(QStringLiteral(", ")) + QStringLiteral(" · mode: ")
        + switchModeWord(settings.vivoSwitchMode()) + QStringLiteral(" · every ") + QString::number(settings.vivoSeconds())
        + QStringLiteral(" s\n");

    // The output's name when known; no empty pair of brackets when it is not.
    const QString audio = in.audioName().trimmed();
    out += QStringLiteral("Bindings: knob turn → computer volume (") + (audio.isEmpty() ? QString() : audio + QStringLiteral(", "))
        + QStringLiteral("PulseAudio), knob press → play/pause in the music player; RozEzu 1 → previous cube card, 2 → "
                         "next card, hold 3 → Standard page\n");

    for (const DoctorItem &item : doctor.doctorItems()) {
        out += DoctorItem::reportLabel(item.state) + QStringLiteral(" [") + item.group + QStringLiteral("] ") + item.name
            + QStringLiteral(": ") + item.detail + QLatin1Char('\n');
    }

    // The activity and the wire log's lines, each section only when it holds a line, with a
    // blank line before it.
    QStringList activity;
    // Takes at most the first activityEntries entries, which are the newest because the log comes
    // newest first.
    for (const DoctorInputs::Activity &entry : in.activity().mid(0, activityEntries))
        activity << QStringLiteral("  ") + DoctorRows::timeWithSeconds(entry.time) + QLatin1Char(' ') + entry.text;
    if (!activity.isEmpty())
        out += QStringLiteral("\nRecent activity:\n") + activity.join(QLatin1Char('\n'));

    const QStringList recent = WireLog::shared().recent();
    QStringList wire;
    // Keeps the last wireLogLines lines. With 45 lines the start is 15 and 30 lines stay; with 10
    // lines the start clamps to 0 and all 10 stay.
    for (const QString &line : recent.mid(std::max<qsizetype>(0, recent.size() - wireLogLines)))
        wire << QStringLiteral("  ") + line;
    QString logged;
    // The item lines end with a newline, so one more newline makes a blank line. The activity
    // section ends without one, so after it two are needed.
    if (!wire.isEmpty())
        logged = (activity.isEmpty() ? QStringLiteral("\n") : QStringLiteral("\n\n")) + QStringLiteral("Last wire-log lines:\n")
            + wire.join(QLatin1Char('\n'));

    // The serials of every paired bar and every attached module are masked in both parts,
    // alongside the texts that masks gathers.
    QStringList serials;
    for (const Store::PairedDiveVez &paired : in.pairedBars())
        serials << paired.serialNo;
    for (const AttachedModule &module : in.modules())
        serials << module.serial;
    const WireLog::ReportMasks privateTexts = masks(doctor, settings);
    // The program's own sentences (its lines and its activity) keep the pane names they
    // point to; the wire log's lines get every rule.
    return WireLog::forReport(out, serials, privateTexts, WireLog::ReportText::program)
        + WireLog::forReport(logged, serials, privateTexts, WireLog::ReportText::logged);
}

} // namespace DoctorReport
