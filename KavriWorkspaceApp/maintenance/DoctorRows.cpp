/*
 * Builds each line of the diagnosis as a fresh DoctorItem, one function per finding. Each function
 * fixes the line's group, name, state and wording, and takes from the caller the repair to offer,
 * if any. The functions only format what they are given; the caller decides which line applies. A
 * few helpers format times, networks and switching, and are shared by the lines and by the report.
 */
#include "maintenance/DoctorRows.h"

#include "foundation/TextCut.h"
#include "protocol/FriendlyError.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace DoctorRows {

namespace {
using State = DoctorItem::State;

// Lines of the bar and cube groups go through these two makers so each line gets its group
// constant; the other groups call DoctorItem::make directly.
DoctorItem barLine(const QString &name, State state, const QString &detail, Action action = std::nullopt)
{
    return DoctorItem::make(barGroup, name, state, detail, std::move(action));
}

DoctorItem cubeLine(const QString &name, State state, const QString &detail, Action action = std::nullopt)
{
    return DoctorItem::make(cubeGroup, name, state, detail, std::move(action));
}

// Joins the names with commas; an empty list gives an empty text.
QString doctorJoined(const QStringList &names) { return names.join(QStringLiteral(", ")); }
} // namespace

// Whole seconds from since to now, negative when since is later. For example, 2500 ms gives 2 and
// -1500 ms gives -1.
qint64 secondsBetween(const QDateTime &since, const QDateTime &now)
{
    return since.msecsTo(now) / 1000; // integer division cuts toward zero
}

QString shortTime(const QDateTime &at)
{
    // Hours and minutes in the user's locale, without the date.
    return QLocale().toString(at.time(), QLocale::ShortFormat);
}

QString timeWithSeconds(const QDateTime &at)
{
    const QLocale locale;
    // The locale's long time format carries seconds and a time-zone marker. Removing each run of t
    // with the whitespace before it turns "HH:mm:ss t" into "HH:mm:ss"; trimming then clears
    // whitespace the removal leaves at either end.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return locale.toString(at.time(), format.trimmed());
}

// ---- The bar

DoctorItem noBar(Action findBar)
{
    return barLine(QStringLiteral("No DiveVez"), State::fail, QStringLiteral("Nothing is paired yet."), std::move(findBar));
}

DoctorItem notPaired(const QString &barName, Action findBar)
{
    return barLine(QStringLiteral("Not paired"), State::fail,
                   QStringLiteral("This computer has no key for ") + barName + QStringLiteral(" any more."), std::move(findBar));
}

DoctorItem connected(const QString &barName, const QString &address)
{
    return barLine(QStringLiteral("Connected"), State::ok,
                   barName + QStringLiteral(" at ") + address + QStringLiteral(" accepts this computer."));
}

DoctorItem certificateChanged(Action pairAgain)
{
    return barLine(QStringLiteral("Certificate changed"), State::fail,
                   QStringLiteral("The bar presents a different certificate than when you paired. If you reset or "
                                  "replaced it, pair again."),
                   std::move(pairAgain));
}

DoctorItem notReachable(const QString &address, Action refresh)
{
    return barLine(QStringLiteral("Not reachable"), State::fail,
                   QStringLiteral("No answer from ") + address + QStringLiteral(". Is the bar on and on the same Wi-Fi?"),
                   std::move(refresh));
}

// With no push yet, the detail explains when the bar asks. For example, 7 pushes and 12 seconds
// give "7 requests answered · last 12 s ago". The line is ok in both cases.
DoctorItem answering(qint64 pushCount, std::optional<qint64> secondsSinceLastPush)
{
    QString detail = QString::number(pushCount) + QStringLiteral(" requests answered");
    if (secondsSinceLastPush)
        detail += QStringLiteral(" · last ") + QString::number(*secondsSinceLastPush) + QStringLiteral(" s ago");
    else
        detail += QStringLiteral(" · none yet (the bar only asks while a page with this computer's cards is on screen)");
    return barLine(QStringLiteral("Answering the bar"), State::ok, detail);
}

DoctorItem notConnected(const DiveVezLink::State &link, Action reconnect)
{
    QString text;
    // Each link kind gets an opening sentence. Reconnecting quotes the link's own text through
    // TextCut::first with a limit of 40, and the fixed warning sentence follows in every case.
    switch (link.kind) {
    case DiveVezLink::State::Kind::stopped:
    case DiveVezLink::State::Kind::connected: // not asked for: only the other states come here
        text = QStringLiteral("The link is off.");
        break;
    case DiveVezLink::State::Kind::connecting:
        text = QStringLiteral("Still connecting.");
        break;
    case DiveVezLink::State::Kind::reconnecting:
        text = QStringLiteral("Reconnecting (") + TextCut::first(link.text, 40) + QStringLiteral(").");
        break;
    }
    return barLine(QStringLiteral("Not connected"), State::warn,
                   text + QStringLiteral(" The bar's cards from this computer and the DaziRov volume won't update."), std::move(reconnect));
}

DoctorItem pagesFailed()
{
    return barLine(QStringLiteral("Pages"), State::fail, QStringLiteral("The bar did not answer when asked for its pages."));
}

DoctorItem quillmorPageMissing(const QStringList &pageNames, Action publish)
{
    return barLine(QStringLiteral("Quillmor page missing"), State::warn,
                   QStringLiteral("The bar has: ") + doctorJoined(pageNames) + QStringLiteral(". Did the official app deploy since?"),
                   std::move(publish));
}

DoctorItem pagesNotPublished(const QStringList &pageNames, Action openPage)
{
    return barLine(QStringLiteral("Pages"), State::info,
                   doctorJoined(pageNames) + QStringLiteral(" · the Quillmor page has not been published yet"), std::move(openPage));
}

DoctorItem pagesFine(const QStringList &pageNames, const std::optional<QString> &showing)
{
    // For example, pages A and B with A showing give "A, B · showing A (as set by Quillmor)"; with
    // nothing showing, only the names remain.
    QString detail = doctorJoined(pageNames);
    if (showing)
        detail += QStringLiteral(" · showing ") + *showing + QStringLiteral(" (as set by Quillmor)");
    return barLine(QStringLiteral("Pages"), State::ok, detail);
}

DoctorItem foreignPages(const QStringList &pageNames)
{
    return barLine(QStringLiteral("Pages from the official app"), State::info,
                   doctorJoined(pageNames) + QStringLiteral(" — these would be removed by a publish."));
}

DoctorItem weatherKey(bool keyStored, Action addKey)
{
    // Only whether a key is stored decides the line; only the missing-key warning carries the
    // repair.
    if (keyStored)
        return barLine(QStringLiteral("Weather card key"), State::ok, QStringLiteral("AccuWeather key stored (paid after the trial)."));
    return barLine(QStringLiteral("Weather card key"), State::warn,
                   QStringLiteral("The bar's own weather card shows “--” without an AccuWeather key."), std::move(addKey));
}

// ---- The modules

DoctorItem senseReadings(const DiveVezSession::SenseReading &reading, Action findModules)
{
    const QString name = QStringLiteral("Readings");
    // A missing temperature counts as no reply even when humidity or light is present.
    if (!reading.temperatureC)
        return DoctorItem::make(senseGroup, name, State::fail, QStringLiteral("No reply — tap the bar's screen to wake it."),
                                std::move(findModules));
    // printf forms, the same in every locale.
    QString detail = QString::asprintf("%.1f °C", *reading.temperatureC);
    // Humidity and light are each added only when present. For example, 21.46 °C and 40.6 % give
    // "21.5 °C · 41 %".
    if (reading.humidity)
        detail += QString::asprintf(" · %.0f %%", *reading.humidity);
    if (reading.lux)
        detail += QStringLiteral(" · ") + QString::number(*reading.lux) + QStringLiteral(" lux");
    return DoctorItem::make(senseGroup, name, State::ok, detail);
}

DoctorItem volumeLink(const VolumeLink &link, Action openPage)
{
    const QString name = QStringLiteral("Volume link");
    // The repair opens the page only while the page is unpublished; once it is published, neither
    // outcome offers a repair.
    const Action action = link.pagePublished ? std::nullopt : std::move(openPage);
    // With no volume push yet, the line is info and its text depends on whether the page is
    // published.
    if (!link.secondsSinceVolumePush) {
        const QString detail = link.pagePublished
            ? QStringLiteral("No volume requests yet — the bar polls only while the Quillmor page is on screen.")
            : QStringLiteral("Publish the Quillmor page once to bind the knob to this computer's volume.");
        return DoctorItem::make(knobGroup, name, State::info, detail, action);
    }
    // A missing volume reads as "has no volume control"; otherwise the volume is shown as a number
    // with " %", for example "40 %".
    const QString volume = link.volume ? QString::number(*link.volume) + QStringLiteral(" %") : QStringLiteral("has no volume control");
    return DoctorItem::make(knobGroup, name, State::ok,
                            QStringLiteral("The bar asked or set the volume ") + QString::number(*link.secondsSinceVolumePush)
                                + QStringLiteral(" s ago · ") + link.deviceName + QLatin1Char(' ') + volume,
                            action);
}

DoctorItem noModules(Action findModules)
{
    return DoctorItem::make(modulesGroup, QStringLiteral("None found"), State::warn,
                            QStringLiteral("Press Find modules (tap the bar's screen first so they are awake)."),
                            std::move(findModules));
}

DoctorItem knownModules(const QList<AttachedModule> &attached, int missing, Action findModules)
{
    QStringList names;
    for (const AttachedModule &module : attached)
        names << module.prettyType() + (module.online ? QString() : QStringLiteral(" (asleep)"));
    QString detail = doctorJoined(names);
    // Any missing module turns the line to warn and offers the search repair; with none missing,
    // the line is ok and offers no repair. Asleep modules are marked " (asleep)" but do not change
    // the state.
    if (missing > 0)
        detail += QStringLiteral(" · ") + QString::number(missing) + QStringLiteral(" seen before but not now — wake it and look again");
    return DoctorItem::make(modulesGroup, QStringLiteral("Known modules"), missing > 0 ? State::warn : State::ok, detail,
                            missing > 0 ? std::move(findModules) : std::nullopt);
}

// ---- This computer

DoctorItem weatherFine(const OpenMeteo::Now &now)
{
    // Halves away from zero; a figure that is no number shows as 0 rather than garbage.
    const double rounded = std::isfinite(now.temperature) ? std::round(now.temperature) : 0.0;
    // The clamp keeps the figure within what qint64 holds before the cast. For example, 21.5
    // rounds to 22 and -0.5 rounds to -1.
    return DoctorItem::make(computerGroup, QStringLiteral("Weather (Open-Meteo)"), State::ok,
                            QString::number(qint64(std::clamp(rounded, -1e6, 1e6))) + now.unitSuffix + QLatin1Char(' ')
                                + now.sky.label() + QStringLiteral(" in ") + now.place);
}

DoctorItem weatherFailed(Action locationSettings)
{
    return DoctorItem::make(computerGroup, QStringLiteral("Weather (Open-Meteo)"), State::fail,
                            QStringLiteral("No location or forecast. Set a city in Settings → Location & Units."),
                            std::move(locationSettings));
}

DoctorItem dataServerError(const QString &error)
{
    return DoctorItem::make(computerGroup, QStringLiteral("Data for the bar apps"), State::fail,
                            QStringLiteral("Not served: ") + error
                                + QStringLiteral(". Monitor, Claude, Music, Calendar and Tasks wait for this computer; is "
                                                 "another Quillmor running?"));
}

DoctorItem dataServerServed(const QString &address)
{
    return DoctorItem::make(computerGroup, QStringLiteral("Data for the bar apps"), State::ok,
                            QStringLiteral("Served at ") + address + QStringLiteral(" to the selected bar only."));
}

DoctorItem clockPicture(const std::optional<QDateTime> &refreshedAt)
{
    // The line is info either way; it only tells when the clock picture was last refreshed.
    const QString detail = refreshedAt
        ? QStringLiteral("Updated ") + shortTime(*refreshedAt) + QStringLiteral("; refreshed hourly while Quillmor runs.")
        : QStringLiteral("Not refreshed yet in this session (hourly while Quillmor runs).");
    return DoctorItem::make(computerGroup, QStringLiteral("Clock picture"), State::info, detail);
}

DoctorItem versions(const QString &version, const QString &system)
{
    // An empty version prints as "dev".
    return DoctorItem::make(computerGroup, QStringLiteral("Versions"), State::info,
                            QStringLiteral("Quillmor ") + (version.isEmpty() ? QStringLiteral("dev") : version)
                                + QStringLiteral(" · ") + system);
}

// ---- The picture cube

DoctorItem noCube(Action findModules)
{
    return cubeLine(QStringLiteral("No DezeRude"), State::info, QStringLiteral("Not in the module list."), std::move(findModules));
}

QString cubeNetworkText(const std::optional<DiveVezSession::ModuleWiFi> &wifi)
{
    // No Wi-Fi entry reads as an unknown network. A name starting with AndroidAP is treated as the
    // bar's hotspot and shown in brackets; any other name is shown in curly quotes.
    if (!wifi)
        return QStringLiteral("an unknown network");
    if (wifi->ssid.startsWith(QLatin1String("AndroidAP")))
        return QStringLiteral("the DiveVez's hotspot (") + wifi->ssid + QLatin1Char(')');
    return QStringLiteral("“") + wifi->ssid + QStringLiteral("”");
}

DoctorItem cubeWiFiConnected(const QString &networkText)
{
    return cubeLine(QStringLiteral("Wi-Fi"), State::ok, QStringLiteral("Connected to ") + networkText + QLatin1Char('.'));
}

DoctorItem cubeSilent(Action findModules)
{
    return cubeLine(QStringLiteral("Wi-Fi"), State::fail, QStringLiteral("The cube did not answer. Is it attached?"),
                    std::move(findModules));
}

DoctorItem cubeWiFiNotJoined(const QString &networkText, std::optional<qint64> stateCode, Action setWiFi)
{
    // The cube's state code is worded by CubeWiFiState::label, which is called even when the code
    // is absent.
    return cubeLine(QStringLiteral("Wi-Fi"), State::fail,
                    QStringLiteral("Set to ") + networkText + QStringLiteral(" but ") + DiveVezSession::CubeWiFiState::label(stateCode)
                        + QStringLiteral(". New cards cannot reach the cube until it is connected; sending the same Wi-Fi "
                                         "again usually completes the join."),
                    std::move(setWiFi));
}

DoctorItem cubeScreen(std::optional<bool> on, Action turnOn)
{
    const QString name = QStringLiteral("Screen");
    // There are three outcomes: an unread screen state warns without a repair, on is ok, and off
    // fails with the turn-on repair.
    if (!on)
        return cubeLine(name, State::warn, QStringLiteral("Could not read the screen state."));
    if (*on)
        return cubeLine(name, State::ok, QStringLiteral("On"));
    return cubeLine(name, State::fail, QStringLiteral("Off — it stays off until you turn it on."), std::move(turnOn));
}

DoctorItem cubeShownUnknown()
{
    return cubeLine(QStringLiteral("Showing"), State::warn, QStringLiteral("Could not read which card the cube is on."));
}

DoctorItem cubeShownNothingSent(qint64 card)
{
    return cubeLine(QStringLiteral("Showing"), State::info,
                    QStringLiteral("Card ") + QString::number(card)
                        + QStringLiteral(" — nothing was sent from this computer in this session, so Quillmor cannot tell "
                                         "which picture that is."));
}

DoctorItem cubeShown(qint64 card, const QStringList &names)
{
    // Expects card to count from 1 and not exceed the size of names, since it indexes card - 1.
    // For example, card 2 of [A, B, C] prints "Card 2 of 3: B". cubeShownOutside words an
    // out-of-range card.
    return cubeLine(QStringLiteral("Showing"), State::ok,
                    QStringLiteral("Card ") + QString::number(card) + QStringLiteral(" of ") + QString::number(names.size())
                        + QStringLiteral(": ") + names.at(card - 1));
}

DoctorItem cubeShownOutside(qint64 card, int nameCount, Action fixBlack)
{
    return cubeLine(QStringLiteral("Showing"), State::fail,
                    QStringLiteral("Card ") + QString::number(card) + QStringLiteral(", which is not in the last package (")
                        + QString::number(nameCount) + QStringLiteral(" cards) — the cube shows black."),
                    std::move(fixBlack));
}

DoctorItem uploadNothing()
{
    return cubeLine(QStringLiteral("Last upload"), State::info, QStringLiteral("Nothing sent in this session."));
}

DoctorItem uploadUndelivered(const std::optional<QDateTime> &sentAt, Action repair)
{
    // Without a send time, the lead leaves out the clock time. The line fails either way, because
    // the cube is off Wi-Fi and never fetched the upload.
    const QString lead = sentAt ? QStringLiteral("The bar accepted it at ") + shortTime(*sentAt) : QStringLiteral("The bar accepted it");
    return cubeLine(QStringLiteral("Last upload"), State::fail,
                    lead + QStringLiteral(", but the cube is not on Wi-Fi, so it never downloaded it. The glass still shows the "
                                          "previous cards."),
                    std::move(repair));
}

DoctorItem uploadAccepted(const std::optional<QDateTime> &sentAt)
{
    const QString lead = sentAt ? QStringLiteral("Accepted ") + shortTime(*sentAt) : QStringLiteral("Accepted");
    return cubeLine(QStringLiteral("Last upload"), State::ok, lead + QStringLiteral(" — the cube applies it about 10 s later."));
}

DoctorItem uploadFailed(const QString &reply, Action sendAgain)
{
    // The bar's reply reaches the user only as worded by FriendlyError::text.
    return cubeLine(QStringLiteral("Last upload"), State::fail, FriendlyError::text(reply), std::move(sendAgain));
}

DoctorItem cubeNoCards()
{
    return cubeLine(QStringLiteral("Cards"), State::warn, QStringLiteral("No cards picked yet."));
}

DoctorItem cubeCards(const QStringList &titles, const QString &switching)
{
    return cubeLine(QStringLiteral("Cards"), State::info, doctorJoined(titles) + QStringLiteral(" · ") + switching);
}

QString switchingText(AppSettings::SwitchMode mode, bool running, qint64 seconds)
{
    switch (mode) {
    case AppSettings::SwitchMode::stay:
        return QStringLiteral("stays on one card");
    case AppSettings::SwitchMode::timed:
        // In timed mode, a stopped timer is reported with a hint to send again. For example, 30
        // seconds gives "switching every 30 s" while running.
        return running ? QStringLiteral("switching every ") + QString::number(seconds) + QStringLiteral(" s")
                       : QStringLiteral("set to switch every ") + QString::number(seconds)
                + QStringLiteral(" s, but not running (send to the cube again)");
    case AppSettings::SwitchMode::button:
        return QStringLiteral("switches only with the RozEzu / bar button");
    }
    // Returns an empty text for a value outside the three named modes.
    return {};
}

// For example, 3725 s gives "1 h 2 min", because 3725 / 3600 is 1 and 125 / 60 is 2. An absent or
// negative value prints "unknown".
DoctorItem cubeUptime(std::optional<qint64> seconds)
{
    // A negative uptime is no uptime: the cube's counter is unsigned, so it is a bad read.
    const QString detail = seconds && *seconds >= 0
        ? QString::number(*seconds / 3600) + QStringLiteral(" h ") + QString::number(*seconds % 3600 / 60) + QStringLiteral(" min")
        : QStringLiteral("unknown");
    return cubeLine(QStringLiteral("Up for"), State::info, detail);
}

} // namespace DoctorRows
