// The configuration the companion apps take from this computer: the document, its "mac"
// section, the packages that receive it, the push over the debug bridge and the loop that
// decides when to push.
#include "hub/BarPages.h"

#include "core/AppLogging.h"
#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/shared/AdbBridge.h"
#include "feeds/PageCatalogue.h"
#include "foundation/CancellableSleep.h"
#include "foundation/Json.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"
#include "server/LocalIP.h"
#include "server/MonitorServer.h"

#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>

#include <cmath>

namespace {
const QString kCompanionPrefix = QStringLiteral("nl.tavelmoor.quillmor.");
const QString kConfigAction = QStringLiteral("nl.tavelmoor.quillmor.CONFIG");
// Broadcasts sent by one shell command on the bar.
constexpr qsizetype kBroadcastsPerCommand = 6;
// Android's flag that reaches packages that were never started or were stopped.
constexpr int kIncludeStoppedPackages = 32;

// A coordinate to three decimals, halves away from zero; none when it is not a number.
std::optional<double> configCoordinate(double value)
{
    const std::optional<qint64> thousandths = Json::roundedInt64(value * 1000);
    if (!thousandths)
        return std::nullopt;
    return double(*thousandths) / 1000;
}
} // namespace

QJsonObject BarPages::configDocument(const AppSettings &settings, const std::optional<WeatherPlace> &location) const
{
    const QJsonObject units{{QStringLiteral("metric"), settings.units() == AppSettings::Units::metric},
                            {QStringLiteral("clock24h"), settings.clock24h()}};
    // Each page writes its own section.
    const PageInfo::ConfigInput input{settings, m_road.folder.isEmpty() ? Store::defaultFolder() : m_road.folder};
    QJsonObject apps;
    for (const PageInfo &page : m_pages) {
        if (page.configSection)
            apps.insert(page.id, page.configSection(input));
    }

    QJsonObject document{{QStringLiteral("v"), 2}, {QStringLiteral("units"), units}, {QStringLiteral("apps"), apps}};
    if (location) {
        // A place that is not a number would make the document unwritable: leave it out.
        const std::optional<double> lat = configCoordinate(location->lat);
        const std::optional<double> lon = configCoordinate(location->lon);
        if (lat && lon)
            document.insert(QStringLiteral("location"), QJsonObject{{QStringLiteral("lat"), *lat},
                                                                   {QStringLiteral("lon"), *lon},
                                                                   {QStringLiteral("place"), location->name}});
    }
    return document;
}

QJsonObject BarPages::withMacSection(QJsonObject document) const
{
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar ? m_context.selectedBar() : std::nullopt;
    if (!bar)
        return document;
    const std::optional<QString> address = m_context.address ? m_context.address(bar->serialNo) : std::nullopt;
    if (!address)
        return document;
    const std::optional<QString> local = LocalIP::address(*address);
    if (!local)
        return document;
    const QString key = m_context.store->barKey(bar->serialNo);
    if (key.isEmpty())
        return document;
    const quint16 bound = dataServer().port();
    const QString base = QStringLiteral("http://") + *local + QLatin1Char(':')
                         + QString::number(bound == 0 ? MonitorServer::defaultPort : bound);
    document.insert(QStringLiteral("mac"), QJsonObject{{QStringLiteral("base"), base}, {QStringLiteral("key"), key}});
    return document;
}

QStringList BarPages::configReceivers()
{
    QStringList ids;
    for (const PageInfo &page : PageCatalogue::all())
        ids.append(page.id);
    std::sort(ids.begin(), ids.end());
    QStringList receivers{kCompanionPrefix + QStringLiteral("home")};
    for (const QString &id : std::as_const(ids))
        receivers.append(kCompanionPrefix + id);
    return receivers;
}

QString BarPages::configCommands(const QStringList &packages, const QByteArray &base64)
{
    QStringList commands;
    for (const QString &package : packages)
        commands.append(QStringLiteral("am broadcast -f %1 -a %2 -p %3 --es config64 ").arg(kIncludeStoppedPackages).arg(kConfigAction, package)
                        + QString::fromLatin1(base64));
    // The closing "exit" ends the bar's shell where the end of the input is not passed on.
    return commands.join(QStringLiteral("; ")) + QStringLiteral("\nexit\n");
}

QCoro::Task<bool> BarPages::pushConfig(QByteArray bytes)
{
    // Without a bar there is nothing to look the tool up for.
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar ? m_context.selectedBar() : std::nullopt;
    const std::optional<QString> address = bar && m_context.address ? m_context.address(bar->serialNo) : std::nullopt;
    if (!address)
        co_return false;
    const std::optional<QString> adb = m_road.findAdb ? m_road.findAdb() : AdbBridge::find();
    if (!adb)
        co_return false;
    const AdbBridge bridge{*adb, *address};
    auto connecting = bridge.connect();
    if (!co_await std::move(connecting))
        co_return false;

    // The document holds the bar's key: it goes on the shell's standard input, never on a
    // command line that other users of this computer could read.
    const QByteArray base64 = bytes.toBase64();
    const QStringList receivers = configReceivers();
    bool allSent = true;
    for (qsizetype first = 0; first < receivers.size(); first += kBroadcastsPerCommand) {
        const QString commands = configCommands(receivers.mid(first, kBroadcastsPerCommand), base64);
        auto running = bridge.run({QStringLiteral("-s"), bridge.target(), QStringLiteral("shell")}, AdbBridge::shellSeconds,
                                  commands.toUtf8());
        const QString output = co_await std::move(running);
        if (!output.contains(QLatin1String("Broadcast completed")))
            allSent = false; // the other groups still go out
    }
    co_return allSent;
}

void BarPages::startConfigFeed()
{
    const CancelToken token = addTask();
    [](QPointer<BarPages> self, QPointer<AppSettings> settings, CancelToken token) -> QCoro::Task<> {
        while (self && !token.isCancelled()) {
            std::optional<WeatherPlace> place;
            if (settings && self->m_neighbours.resolveLocation) {
                try {
                    auto resolving = self->m_neighbours.resolveLocation(settings);
                    place = co_await std::move(resolving);
                } catch (...) {
                    place.reset(); // the document goes without a place
                }
            }
            if (!self || token.isCancelled() || !settings)
                co_return;
            const QJsonObject document = self->configDocument(*settings, place);
            const QByteArray bytes = Json::compact(self->withMacSection(document));
            self->setBarConfig(document);

            // The age of the last attempt counts the time the computer slept.
            const std::optional<qint64> pushedAt = self->pushedAt();
            const bool recent = pushedAt && double(Timing::bootTimeMs() - *pushedAt) / 1000.0 <= configRepeatSeconds;
            if (bytes.isEmpty()) {
                // Never send an empty document; try again at the next pass.
                qCWarning(lcBarData) << "the configuration could not be written; not pushed";
                self->setPushedAt(Timing::bootTimeMs());
            } else if (!(self->pushedConfig() == bytes && recent)) {
                auto pushing = self->pushConfig(bytes);
                const bool ok = co_await std::move(pushing);
                if (!self || token.isCancelled())
                    co_return;
                if (ok)
                    self->setPushedConfig(bytes);
                self->setPushedAt(Timing::bootTimeMs());
            }

            auto waiting = self->configWake().sleep(configCheckSeconds, token);
            const bool woken = co_await std::move(waiting);
            if (!self || token.isCancelled())
                co_return;
            if (woken) {
                // Edits come in bursts: let them settle for a whole second, which a further
                // edit does not cut short.
                auto settling = cancellableSleep(configSettleSeconds, token);
                co_await std::move(settling);
            }
        }
    }(this, m_context.settings, token);
}
