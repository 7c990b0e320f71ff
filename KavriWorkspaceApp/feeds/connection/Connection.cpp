#include "feeds/connection/Connection.h"

#include "foundation/Json.h"
#include "foundation/TextLines.h"

#include <QStringList>

#include <cmath>

namespace Connection {

namespace {

// A plain decimal number as the tools print it: an optional sign, digits and at most one
// point, at least one digit. Exponents, "inf" and "nan" do not read.
std::optional<double> connectionDecimal(QStringView text)
{
    qsizetype i = 0;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-'))
        i = 1;
    bool digit = false;
    bool point = false;
    for (qsizetype j = i; j < text.size(); ++j) {
        const QChar c = text.at(j);
        if (c >= u'0' && c <= u'9') {
            digit = true;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double value = text.toString().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The numbers of a packet count line: each run of digits and points that reads.
QList<double> connectionNumberRuns(QStringView line)
{
    QList<double> numbers;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= line.size(); ++i) {
        const bool inRun = i < line.size() && ((line.at(i) >= u'0' && line.at(i) <= u'9') || line.at(i) == u'.');
        if (inRun) {
            if (start < 0)
                start = i;
            continue;
        }
        if (start >= 0) {
            if (const std::optional<double> value = connectionDecimal(line.mid(start, i - start)))
                numbers.append(*value);
            start = -1;
        }
    }
    return numbers;
}

// A figure rounded half away from zero, as the card writes it.
QString connectionWhole(double value)
{
    const std::optional<qint64> rounded = Json::roundedInt64(value);
    return rounded ? QString::number(*rounded) : QStringLiteral("?");
}

QString connectionTimeText(const std::optional<Ping> &ping)
{
    if (!ping || !ping->avg)
        return QStringLiteral("no answer");
    return connectionWhole(*ping->avg) + QStringLiteral(" ms");
}

QString connectionLossText(const std::optional<Ping> &ping)
{
    if (!ping)
        return QString();
    const double percent = ping->sent < 1 ? 100.0 : double(ping->sent - ping->received) / double(ping->sent) * 100.0;
    return connectionWhole(percent) + QStringLiteral("% lost");
}

QString connectionJitter(const std::optional<Ping> &ping)
{
    return ping && ping->jitter ? connectionWhole(*ping->jitter) : QStringLiteral("0");
}

} // namespace

double Ping::loss() const
{
    if (sent < 1)
        return 1;
    return double(sent - received) / double(sent);
}

std::optional<Ping> ping(QStringView text)
{
    std::optional<std::pair<qint64, qint64>> counts;
    std::optional<double> avg;
    std::optional<double> max;
    std::optional<double> jitter;
    for (const QString &line : TextLines::nonEmpty(text)) {
        if (line.contains(QLatin1String("packets transmitted"))) {
            const QList<double> numbers = connectionNumberRuns(line);
            if (numbers.size() < 2)
                continue;
            const std::optional<qint64> sent = Json::truncatedInt64(numbers.at(0));
            const std::optional<qint64> received = Json::truncatedInt64(numbers.at(1));
            if (sent && received)
                counts = std::pair(*sent, *received);
        } else if (line.contains(QLatin1String("min/avg/max"))) {
            const qsizetype equals = line.indexOf(u'=');
            if (equals < 0)
                continue;
            const QString figures = line.mid(equals + 1).trimmed().section(u' ', 0, 0);
            QList<double> numbers;
            for (const QString &piece : figures.split(u'/', Qt::SkipEmptyParts)) {
                if (const std::optional<double> value = connectionDecimal(piece))
                    numbers.append(*value);
            }
            if (numbers.size() < 4)
                continue;
            avg = numbers.at(1);
            max = numbers.at(2);
            jitter = numbers.at(3);
        }
    }
    if (!counts)
        return std::nullopt;
    return Ping{counts->first, counts->second, avg, max, jitter};
}

Hops traceroute(QStringView text)
{
    Hops hops;
    for (const QString &line : TextLines::nonEmpty(text)) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        if (words.size() < 2 || !Json::parseInt64(words.at(0)))
            continue;
        if (words.at(1) == u"*")
            hops.append(std::nullopt);
        else
            hops.append(words.at(1));
    }
    return hops;
}

std::optional<QString> ispHop(const Hops &hops)
{
    for (const std::optional<QString> &hop : hops) {
        if (hop && !isPrivate(*hop))
            return hop;
    }
    return std::nullopt;
}

bool isPrivate(QStringView address)
{
    QList<qint64> numbers;
    for (QStringView piece : address.split(u'.', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> number = Json::parseInt64(piece))
            numbers.append(*number);
    }
    if (numbers.size() == 4) {
        const qint64 a = numbers.at(0);
        const qint64 b = numbers.at(1);
        switch (a) {
        case 10:
        case 127:
            return true;
        case 100:
            return b >= 64 && b <= 127;
        case 169:
            return b == 254;
        case 172:
            return b >= 16 && b <= 31;
        case 192:
            return b == 168;
        default:
            return false;
        }
    }
    const QString lower = address.toString().toLower();
    return lower.startsWith(QLatin1String("fe80")) || lower.startsWith(QLatin1String("fd"));
}

QString name(Level level)
{
    switch (level) {
    case Level::ok:
        return QStringLiteral("ok");
    case Level::warn:
        return QStringLiteral("warn");
    case Level::bad:
        return QStringLiteral("bad");
    case Level::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

QString name(Sky sky)
{
    switch (sky) {
    case Sky::clear:
        return QStringLiteral("clear");
    case Sky::cloudy:
        return QStringLiteral("cloudy");
    case Sky::stormy:
        return QStringLiteral("stormy");
    case Sky::unknown:
        break;
    }
    return QStringLiteral("unknown");
}

Level Service::level() const
{
    if (!ms || *ms >= 1500)
        return Level::bad;
    if (*ms >= 600)
        return Level::warn;
    return Level::ok;
}

Level level(const std::optional<WiFi> &wifi)
{
    if (!wifi)
        return Level::unknown;
    if (wifi->rssi < -77 || wifi->snr() < 15)
        return Level::bad;
    if (wifi->rssi < -67 || wifi->snr() < 25)
        return Level::warn;
    return Level::ok;
}

Level level(const std::optional<Ping> &ping, double warnMs, double badMs, double warnJitter)
{
    if (!ping)
        return Level::unknown;
    if (ping->received == 0 || ping->sent < 1 || ping->loss() >= 0.1)
        return Level::bad;
    if (ping->avg && *ping->avg >= badMs)
        return Level::bad;
    if (ping->loss() > 0 || (ping->avg && *ping->avg >= warnMs))
        return Level::warn;
    if (ping->jitter && *ping->jitter >= warnJitter)
        return Level::warn;
    return Level::ok;
}

Level gatewayLevel(const std::optional<Ping> &ping)
{
    return level(ping, 15, 60, 15);
}

Level internetLevel(const std::optional<Ping> &ping)
{
    return level(ping, 60, 150, 20);
}

Verdict verdict(const std::optional<WiFi> &wifi, bool wired, const std::optional<Ping> &gateway,
                const std::optional<Ping> &internet, const QList<Service> &services, bool routerWanDown)
{
    if (!gateway && !internet)
        return {Sky::unknown, QString(), QStringLiteral("Measuring…"), QString()};
    const Level w = wired ? Level::ok : level(wifi);
    const Level g = gatewayLevel(gateway);
    const Level n = internetLevel(internet);
    QStringList slow;
    bool anyBad = false;
    for (const Service &service : services) {
        if (service.level() == Level::ok)
            continue;
        slow.append(service.name);
        anyBad = anyBad || service.level() == Level::bad;
    }
    const bool allDown = !services.isEmpty() && anyBad && slow.size() == services.size();
    const QString homeCulprit = wired ? QStringLiteral("router") : QStringLiteral("wifi");

    if (w == Level::bad)
        return {Sky::stormy, QStringLiteral("wifi"), QStringLiteral("Weak Wi-Fi"),
                QStringLiteral("Signal ") + QString::number(wifi->rssi)
                    + QStringLiteral(" dBm. Move closer to a ZenWiFi node or check what is in between.")};
    if (g == Level::bad)
        return {Sky::stormy, homeCulprit, wired ? QStringLiteral("Home network trouble") : QStringLiteral("Wi-Fi trouble"),
                QStringLiteral("The router: ") + connectionTimeText(gateway) + QStringLiteral(", ") + connectionLossText(gateway)
                    + QStringLiteral(". The problem is inside your home.")};
    if (routerWanDown)
        return {Sky::stormy, QStringLiteral("isp"), QStringLiteral("Internet is down"),
                QStringLiteral("The router has no internet connection. The problem is at your provider or the modem.")};
    if (n == Level::bad)
        return {Sky::stormy, QStringLiteral("isp"), QStringLiteral("Provider trouble"),
                QStringLiteral("Your home network is fine; the internet: ") + connectionTimeText(internet) + QStringLiteral(", ")
                    + connectionLossText(internet) + QStringLiteral(".")};
    if (allDown)
        return {Sky::stormy, QStringLiteral("service"), QStringLiteral("Services not answering"),
                QStringLiteral("Your connection is fine, but ") + slow.join(QStringLiteral(", ")) + QStringLiteral(" do not answer.")};
    if (w == Level::warn)
        return {Sky::cloudy, QStringLiteral("wifi"), QStringLiteral("Wi-Fi could be better"),
                QStringLiteral("Signal ") + QString::number(wifi->rssi) + QStringLiteral(" dBm, ") + QString::number(wifi->snr())
                    + QStringLiteral(" dB above the noise.")};
    if (g == Level::warn)
        return {Sky::cloudy, homeCulprit, wired ? QStringLiteral("Home network a bit slow") : QStringLiteral("Wi-Fi a bit shaky"),
                QStringLiteral("The router: ") + connectionTimeText(gateway) + QStringLiteral(", jitter ") + connectionJitter(gateway)
                    + QStringLiteral(" ms, ") + connectionLossText(gateway) + QStringLiteral(".")};
    if (n == Level::warn)
        return {Sky::cloudy, QStringLiteral("isp"), QStringLiteral("Internet a bit slow"),
                QStringLiteral("The internet: ") + connectionTimeText(internet) + QStringLiteral(", jitter ") + connectionJitter(internet)
                    + QStringLiteral(" ms, ") + connectionLossText(internet) + QStringLiteral(".")};
    if (!slow.isEmpty())
        return {Sky::cloudy, QStringLiteral("service"), slow.first() + QStringLiteral(" is slow"),
                QStringLiteral("Your connection is fine; ") + slow.join(QStringLiteral(", ")) + QStringLiteral(" answer slowly.")};
    return {Sky::clear, QString(), QStringLiteral("Clear skies"),
            QStringLiteral("Everything looks good: ") + connectionTimeText(internet) + QStringLiteral(" to the internet.")};
}

} // namespace Connection
