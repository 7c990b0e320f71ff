#pragma once

// Every line the diagnosis can give, with its words, in one place. Each maker takes the
// values the line shows and the repair the caller made for it; it reads nothing else.

#include "core/AppSettings.h"
#include "core/shared/OpenMeteo.h"
#include "maintenance/DoctorItem.h"
#include "protocol/AttachedModule.h"
#include "protocol/DiveVezLink.h"
#include "protocol/DiveVezSession.h"

#include <QDateTime>
#include <QStringList>

#include <optional>

namespace DoctorRows {
using Action = std::optional<DoctorAction>;

inline const QString barGroup = QStringLiteral("DiveVez");
inline const QString cubeGroup = QStringLiteral("DezeRude");
inline const QString senseGroup = QStringLiteral("RuvuzIvod");
inline const QString knobGroup = QStringLiteral("DaziRov");
inline const QString modulesGroup = QStringLiteral("Modules");
inline const QString computerGroup = QStringLiteral("Linux"); // this computer

// Repair titles, shared with whoever makes the repair.
inline const QString findBarTitle = QStringLiteral("Find DiveVez");
inline const QString pairAgainTitle = QStringLiteral("Forget & pair again");
inline const QString refreshTitle = QStringLiteral("Refresh");
inline const QString reconnectTitle = QStringLiteral("Reconnect");
inline const QString publishTitle = QStringLiteral("Publish");
inline const QString addKeyTitle = QStringLiteral("Add key");
inline const QString findModulesTitle = QStringLiteral("Find modules");
inline const QString locationSettingsTitle = QStringLiteral("Location Settings…");
inline const QString cubeWiFiTitle = QStringLiteral("Set cube Wi-Fi…");
inline const QString turnOnTitle = QStringLiteral("Turn on");
inline const QString fixBlackTitle = QStringLiteral("Fix black screen");
inline const QString sendAgainTitle = QStringLiteral("Send again");

// Whole seconds from `since` to `now`, cut toward zero.
qint64 secondsBetween(const QDateTime &since, const QDateTime &now);
// A time of day in the user's short style, without the date.
QString shortTime(const QDateTime &at);
// A time of day with seconds in the user's locale, without the date and the zone.
QString timeWithSeconds(const QDateTime &at);

// ---- The bar
DoctorItem noBar(Action findBar);
DoctorItem notPaired(const QString &barName, Action findBar);
DoctorItem connected(const QString &barName, const QString &address);
DoctorItem certificateChanged(Action pairAgain);
DoctorItem notReachable(const QString &address, Action refresh);
DoctorItem answering(qint64 pushCount, std::optional<qint64> secondsSinceLastPush);
DoctorItem notConnected(const DiveVezLink::State &link, Action reconnect);
DoctorItem pagesFailed();
DoctorItem quillmorPageMissing(const QStringList &pageNames, Action publish);
DoctorItem pagesNotPublished(const QStringList &pageNames, Action openPage);
// `showing`: the name (or id) of the page Quillmor switched the bar to, when it did.
DoctorItem pagesFine(const QStringList &pageNames, const std::optional<QString> &showing);
DoctorItem foreignPages(const QStringList &pageNames);
DoctorItem weatherKey(bool keyStored, Action addKey);

// ---- The modules
DoctorItem senseReadings(const DiveVezSession::SenseReading &reading, Action findModules);
struct VolumeLink {
    bool pagePublished = false;
    std::optional<qint64> secondsSinceVolumePush; // none: no volume request yet
    QString deviceName;
    std::optional<int> volume; // none: the device has no volume control
};
DoctorItem volumeLink(const VolumeLink &link, Action openPage);
DoctorItem noModules(Action findModules);
DoctorItem knownModules(const QList<AttachedModule> &attached, int missing, Action findModules);

// ---- This computer
DoctorItem weatherFine(const OpenMeteo::Now &now);
DoctorItem weatherFailed(Action locationSettings);
DoctorItem dataServerError(const QString &error);
DoctorItem dataServerServed(const QString &address);
DoctorItem clockPicture(const std::optional<QDateTime> &refreshedAt);
// "Quillmor " + the build's version + " · " + the system's name.
DoctorItem versions(const QString &version, const QString &system);

// ---- The picture cube
DoctorItem noCube(Action findModules);
// The cube's network as a sentence: its name in quotes, the bar's hotspot, or unknown.
QString cubeNetworkText(const std::optional<DiveVezSession::ModuleWiFi> &wifi);
DoctorItem cubeWiFiConnected(const QString &networkText);
DoctorItem cubeSilent(Action findModules);
DoctorItem cubeWiFiNotJoined(const QString &networkText, std::optional<qint64> stateCode, Action setWiFi);
DoctorItem cubeScreen(std::optional<bool> on, Action turnOn);
DoctorItem cubeShownUnknown();
DoctorItem cubeShownNothingSent(qint64 card);
DoctorItem cubeShown(qint64 card, const QStringList &names);
DoctorItem cubeShownOutside(qint64 card, int nameCount, Action fixBlack);
DoctorItem uploadNothing();
DoctorItem uploadUndelivered(const std::optional<QDateTime> &sentAt, Action repair);
DoctorItem uploadAccepted(const std::optional<QDateTime> &sentAt);
DoctorItem uploadFailed(const QString &reply, Action sendAgain);
DoctorItem cubeNoCards();
DoctorItem cubeCards(const QStringList &titles, const QString &switching);
// "stays on one card", "switching every 30 s", ...
QString switchingText(AppSettings::SwitchMode mode, bool running, qint64 seconds);
// "unknown" for none or a negative figure.
DoctorItem cubeUptime(std::optional<qint64> seconds);
} // namespace DoctorRows
