// The router half of Connection: the base address, the hooks and the answer.
#include "feeds/connection/Connection.h"

#include "foundation/Json.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <type_traits>
#include <variant>

namespace Connection {

namespace {

// A member's text: text as it is, a number in decimal ("2"), anything else empty.
QString routerText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double number = value.toDouble();
        if (const std::optional<qint64> whole = Json::toInt64(number))
            return QString::number(*whole);
        return QString::number(number, 'g', QLocale::FloatingPointShortest);
    }
    return QString();
}

// A decimal number made of digits and at most one point (and at least one digit).
std::optional<double> routerDecimal(QStringView text)
{
    bool digit = false;
    bool point = false;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digit = true;
        else if (c == u'.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double value = text.toString().toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// A number of a cpu member: its text when that reads, its value when a number, else 0.
double routerCpuNumber(const QJsonValue &value)
{
    if (value.isString()) {
        QString text = value.toString();
        if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
            const std::optional<double> rest = routerDecimal(QStringView(text).mid(1));
            if (rest)
                return text.front() == u'-' ? -*rest : *rest;
            return 0;
        }
        if (const std::optional<double> read = routerDecimal(text))
            return *read;
        return 0;
    }
    if (value.isDouble() && std::isfinite(value.toDouble()))
        return value.toDouble();
    return 0;
}

void routerCpuVisit(const QJsonObject &object, double &total, double &used)
{
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isObject()) {
            routerCpuVisit(it.value().toObject(), total, used);
            continue;
        }
        const QString &key = it.key();
        if (key == u"total" || key.endsWith(QLatin1String("_total")))
            total += routerCpuNumber(it.value());
        else if (key == u"usage" || key.endsWith(QLatin1String("_usage")))
            used += routerCpuNumber(it.value());
    }
}

void routerFlatten(const QString &name, const QJsonValue &value, QHash<QString, double> &table)
{
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            routerFlatten(it.key().toLower(), it.value(), table);
        return;
    }
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            routerFlatten(name, element, table);
        return;
    }
    const QString text = routerText(value);
    qsizetype end = 0;
    while (end < text.size() && ((text.at(end) >= u'0' && text.at(end) <= u'9') || text.at(end) == u'.'))
        ++end;
    if (const std::optional<double> number = routerDecimal(QStringView(text).left(end)))
        table.insert(name, *number);
}

double routerSuffix(const QHash<QString, double> &table, QStringView suffix)
{
    for (auto it = table.begin(); it != table.end(); ++it) {
        if (it.key().endsWith(suffix))
            return it.value();
    }
    return 0;
}

// A typed router address taken apart: the host, the port it names and whether it asks for
// HTTPS; or why it cannot be used.
struct RouterAddress {
    QString host; // empty: the address names none, the gateway stands in
    std::optional<qint64> port;
    bool https = false;
};
enum class RouterAddressFault { scheme, port, host };

std::variant<RouterAddress, RouterAddressFault> routerAddress(const QString &typed)
{
    RouterAddress address;
    QString text = typed.trimmed();
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z]+://"));
    const QRegularExpressionMatch match = scheme.match(text);
    if (match.hasMatch()) {
        const QString named = match.captured(0).toLower();
        if (named == u"https://")
            address.https = true;
        else if (named != u"http://")
            return RouterAddressFault::scheme;
        text = text.mid(match.capturedLength());
    }
    const qsizetype slash = text.indexOf(u'/');
    if (slash >= 0)
        text.truncate(slash);
    if (text.isEmpty())
        return address;
    address.host = text;
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon >= 0) {
        const QStringView digits = QStringView(text).mid(colon + 1);
        bool allDigits = !digits.isEmpty();
        for (const QChar c : digits)
            allDigits = allDigits && c >= u'0' && c <= u'9';
        const std::optional<qint64> number = allDigits ? Json::parseInt64(digits) : std::nullopt;
        if (!number || *number < 1 || *number > 65535)
            return RouterAddressFault::port;
        address.port = number;
        address.host = text.left(colon);
    }
    static const QRegularExpression hostName(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9.-]+")));
    if (address.host.isEmpty() || !hostName.match(address.host).hasMatch())
        return RouterAddressFault::host;
    return address;
}

} // namespace

std::optional<QString> routerBase(const QString &address, const std::optional<QString> &fallback, bool https)
{
    const std::variant<RouterAddress, RouterAddressFault> typed = routerAddress(address);
    const RouterAddress *named = std::get_if<RouterAddress>(&typed);
    if (!named)
        return std::nullopt;
    RouterAddress chosen = *named;
    if (chosen.host.isEmpty()) {
        // Nothing named: the gateway, by the same rules, with the scheme as typed.
        const std::variant<RouterAddress, RouterAddressFault> read = routerAddress(fallback.value_or(QString()));
        const RouterAddress *gateway = std::get_if<RouterAddress>(&read);
        if (!gateway || gateway->host.isEmpty())
            return std::nullopt;
        chosen.host = gateway->host;
        chosen.port = gateway->port;
    }
    const std::optional<qint64> &port = chosen.port;
    if (https || chosen.https || port == 8443)
        return QStringLiteral("https://") + chosen.host + u':' + QString::number(port.value_or(8443));
    return QStringLiteral("http://") + chosen.host + (port ? u':' + QString::number(*port) : QString());
}

std::optional<QString> routerAddressProblem(const QString &address)
{
    const std::variant<RouterAddress, RouterAddressFault> read = routerAddress(address);
    if (const RouterAddressFault *fault = std::get_if<RouterAddressFault>(&read)) {
        switch (*fault) {
        case RouterAddressFault::scheme:
            return QStringLiteral("Only http:// or https:// may come before the router's address.");
        case RouterAddressFault::port:
            return QStringLiteral("The port after the colon must be a number from 1 to 65535.");
        case RouterAddressFault::host:
            return QStringLiteral("The router's address may hold only letters, digits, dots and hyphens.");
        }
    }
    return std::nullopt;
}

QString asusHooks()
{
    return QStringLiteral("nvram_get(productid);nvram_get(firmver);nvram_get(buildno);nvram_get(extendno);"
                          "nvram_get(wan0_state_t);cpu_usage(appobj);memory_usage(appobj);get_clientlist();get_cfg_clientlist()");
}

namespace {

char16_t asusUnit(QChar c)
{
    return c.unicode();
}
char16_t asusUnit(char c)
{
    return char16_t(uchar(c));
}
// The blanks that may stand between "{" and the object that makes it a list.
bool asusBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}
// White space as a regular expression's "\s" reads it without Unicode: space and \t to \r.
bool asusSpace(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

template <typename Out>
void asusPut(Out &out, char ascii)
{
    if constexpr (std::is_same_v<Out, QString>)
        out.append(QLatin1Char(ascii));
    else
        out.append(ascii);
}

// One pass over the answer, as UTF-16 or as UTF-8 bytes (quotes, backslashes and brackets
// are single units in both): objects whose first element is an object become lists and,
// with `dropTrailingCommas`, a comma followed by white space and "}" or "]" goes with that
// white space. The comma rule looks at the text alone, strings included, exactly as a
// pattern over the whole text would.
template <typename Out, typename View>
Out asusRepaired(View text, bool dropTrailingCommas)
{
    Out out;
    out.reserve(text.size());
    QList<bool> open; // true: written as a list
    bool inString = false;
    bool escaped = false;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = text.at(i);
        const char16_t unit = asusUnit(c);
        if (dropTrailingCommas && unit == u',') {
            qsizetype j = i + 1;
            while (j < size && asusSpace(asusUnit(text.at(j))))
                ++j;
            if (j < size && (asusUnit(text.at(j)) == u'}' || asusUnit(text.at(j)) == u']')) {
                i = j - 1;
                continue;
            }
        }
        if (escaped) {
            // A whole scalar follows the backslash.
            escaped = false;
            out.append(c);
            if constexpr (std::is_same_v<Out, QString>) {
                if (c.isHighSurrogate() && i + 1 < size && text.at(i + 1).isLowSurrogate())
                    out.append(text.at(++i));
            }
            continue;
        }
        if (inString) {
            out.append(c);
            if (unit == u'\\')
                escaped = true;
            else if (unit == u'"')
                inString = false;
            continue;
        }
        if (unit == u'"') {
            inString = true;
            out.append(c);
        } else if (unit == u'{') {
            qsizetype j = i + 1;
            while (j < size && asusBlank(asusUnit(text.at(j))))
                ++j;
            const bool list = j < size && asusUnit(text.at(j)) == u'{';
            open.append(list);
            asusPut(out, list ? '[' : '{');
        } else if (unit == u'}') {
            const bool list = !open.isEmpty() && open.takeLast();
            asusPut(out, list ? ']' : '}');
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

QString keylessObjectsAsLists(QStringView text)
{
    return asusRepaired<QString>(text, false);
}

QJsonObject asusJSON(const QByteArray &answer)
{
    QJsonParseError error{};
    const QJsonDocument strict = QJsonDocument::fromJson(answer, &error);
    if (error.error == QJsonParseError::NoError && strict.isObject())
        return strict.object();
    // The repair works on the bytes; bytes that are not UTF-8 are read as replacement
    // characters first, as a decoded text would hold them.
    const QByteArray text = QByteArrayView(answer).isValidUtf8() ? answer : QString::fromUtf8(answer).toUtf8();
    const QJsonDocument second = QJsonDocument::fromJson(asusRepaired<QByteArray>(QByteArrayView(text), true), &error);
    if (error.error == QJsonParseError::NoError && second.isObject())
        return second.object();
    return {};
}

std::optional<QJsonObject> merged(const QJsonValue &value)
{
    if (value.isObject())
        return value.toObject();
    if (!value.isArray())
        return std::nullopt;
    QJsonObject folded;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt;
        const QJsonObject object = element.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!folded.contains(it.key()))
                folded.insert(it.key(), it.value());
        }
    }
    return folded;
}

Router router(const QJsonObject &answer)
{
    Router router;
    router.model = routerText(answer.value(QLatin1String("productid")));

    QStringList parts;
    for (const char *key : {"firmver", "buildno", "extendno"}) {
        const QString part = routerText(answer.value(QLatin1String(key)));
        if (!part.isEmpty())
            parts.append(part);
    }
    if (parts.size() == 1)
        router.firmware = parts.at(0);
    else if (parts.size() == 2)
        router.firmware = parts.at(0) + u'.' + parts.at(1);
    else if (parts.size() == 3)
        router.firmware = parts.at(0) + u'.' + parts.at(1) + u'_' + parts.at(2);

    const QString wan = routerText(answer.value(QLatin1String("wan0_state_t")));
    if (!wan.isEmpty())
        router.wanUp = wan == u"2";

    if (const std::optional<QJsonObject> cpu = merged(answer.value(QLatin1String("cpu_usage")))) {
        double total = 0;
        double used = 0;
        routerCpuVisit(*cpu, total, used);
        if (total > 0)
            router.cpu = used / total * 100;
    }

    if (answer.contains(QLatin1String("memory_usage"))) {
        QHash<QString, double> table;
        routerFlatten(QString(), answer.value(QLatin1String("memory_usage")), table);
        const double total = routerSuffix(table, u"total");
        const double reported = routerSuffix(table, u"used");
        const double used = reported > 0 ? reported : std::max(0.0, total - routerSuffix(table, u"free"));
        if (total > 0)
            router.memory = used / total * 100;
    }

    QHash<QString, qint64> perNode;
    const QJsonValue clients = answer.value(QLatin1String("get_clientlist"));
    if (clients.isObject()) {
        const QJsonObject list = clients.toObject();
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it.key() == u"maclist" || it.key() == u"ClientAPILevel" || !it.value().isObject())
                continue;
            const QJsonObject client = it.value().toObject();
            const QJsonValue online = client.value(QLatin1String("isOnline"));
            if ((online.isString() ? online.toString() : QStringLiteral("1")) != u"1")
                continue;
            const QJsonValue wireless = client.value(QLatin1String("isWL"));
            if ((wireless.isString() ? wireless.toString() : QStringLiteral("0")) == u"0")
                ++router.wired;
            else
                ++router.wireless;
            const QJsonValue node = client.value(QLatin1String("amesh_papMac"));
            if (node.isString() && !node.toString().isEmpty())
                ++perNode[node.toString().toUpper()];
        }
    }

    const QJsonValue nodes = answer.value(QLatin1String("get_cfg_clientlist"));
    if (nodes.isArray()) {
        const QJsonArray list = nodes.toArray();
        const bool allObjects = std::all_of(list.begin(), list.end(), [](const QJsonValue &v) { return v.isObject(); });
        if (allObjects) {
            for (const QJsonValue &element : list) {
                const QJsonObject object = element.toObject();
                Node node;
                const QJsonValue macValue = object.value(QLatin1String("mac"));
                const QString mac = macValue.isString() ? macValue.toString().toUpper() : QString();
                const QJsonValue ui = object.value(QLatin1String("ui_model_name"));
                const QJsonValue plain = object.value(QLatin1String("model_name"));
                node.model = ui.isString() ? ui.toString() : plain.isString() ? plain.toString() : QString();
                const QJsonValue alias = object.value(QLatin1String("alias"));
                QString name = alias.isString() ? alias.toString() : QString();
                while (!name.isEmpty() && (name.front() == u' ' || name.front() == u'\t'))
                    name.remove(0, 1);
                while (!name.isEmpty() && (name.back() == u' ' || name.back() == u'\t'))
                    name.chop(1);
                node.name = !name.isEmpty() ? name : !node.model.isEmpty() ? node.model : mac;
                const QJsonValue ip = object.value(QLatin1String("ip"));
                node.ip = ip.isString() ? ip.toString() : QString();
                const QJsonValue online = object.value(QLatin1String("online"));
                node.online = !(online.isString() || online.isDouble()) || routerText(online) == u"1";
                node.clients = perNode.value(mac);
                router.nodes.append(node);
            }
        }
    }
    return router;
}

} // namespace Connection
