#include "feeds/teams/Meetings.h"

#include "foundation/TextCut.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace Meetings {

namespace {

const QRegularExpression &tenantPattern()
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}")));
    return pattern;
}

bool endsCandidate(QChar c)
{
    return c.isSpace() || c == u'"' || c == u'\'' || c == u'<' || c == u'>' || c == u')' || c == u']';
}

// A candidate as an address that may be opened: strict syntax, https is checked by kind(),
// and neither user info (which makes "https://teams.microsoft.com@evil.example/" point
// elsewhere) nor a backslash (which browsers read as a slash).
std::optional<QUrl> openable(const QString &text)
{
    if (text.contains(u'\\'))
        return std::nullopt;
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return std::nullopt;
    return url;
}

bool hostIs(const QString &host, const char *name)
{
    return host == QLatin1String(name);
}

} // namespace

QString rawValue(Kind kind)
{
    switch (kind) {
    case Kind::teams:
        return QStringLiteral("teams");
    case Kind::zoom:
        return QStringLiteral("zoom");
    case Kind::meet:
        return QStringLiteral("meet");
    }
    return {};
}

std::optional<Kind> kindFromRaw(const QString &raw)
{
    for (const Kind kind : {Kind::teams, Kind::zoom, Kind::meet}) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

QString rawValue(CallMode mode)
{
    switch (mode) {
    case CallMode::audio:
        return QStringLiteral("audio");
    case CallMode::video:
        return QStringLiteral("video");
    case CallMode::chat:
        return QStringLiteral("chat");
    }
    return {};
}

std::optional<CallMode> callModeFromRaw(const QString &raw)
{
    for (const CallMode mode : allCallModes) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QStringList candidates(const QString &text)
{
    QStringList found;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(QLatin1String("https://"), from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        qsizetype end = at;
        while (end < text.size() && !endsCandidate(text.at(end)))
            ++end;
        qsizetype kept = end;
        while (kept > at && (text.at(kept - 1) == u'.' || text.at(kept - 1) == u',' || text.at(kept - 1) == u';'))
            --kept;
        found.append(text.mid(at, kept - at));
        from = end;
    }
    return found;
}

std::optional<Kind> kind(const QUrl &url)
{
    if (url.scheme().toLower() != u"https")
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (hostIs(host, Hosts::teamsWeb) || hostIs(host, Hosts::teamsPersonal) || hostIs(host, Hosts::teamsCloud)) {
        const bool join = path.startsWith(u"/l/meetup-join/") || path.startsWith(u"/meet/") || path.startsWith(u"/l/meet/");
        return join ? std::optional(Kind::teams) : std::nullopt;
    }
    const QLatin1String zoom(Hosts::zoom);
    if (host == zoom || host.endsWith(QLatin1Char('.') + zoom))
        return path.startsWith(u"/j/") || path.startsWith(u"/my/") ? std::optional(Kind::zoom) : std::nullopt;
    if (hostIs(host, Hosts::meet))
        return path.size() >= 4 ? std::optional(Kind::meet) : std::nullopt;
    return std::nullopt;
}

std::optional<Link> joinLink(const QStringList &texts)
{
    const QLatin1String safeLinks(Hosts::safeLinks);
    for (const QString &text : texts) {
        if (text.isEmpty())
            continue;
        for (const QString &candidate : candidates(text)) {
            std::optional<QUrl> url = openable(candidate);
            if (!url)
                continue;
            QString written = candidate;
            const QString host = url->host().toLower();
            if (host == safeLinks || host.endsWith(QLatin1Char('.') + safeLinks)) {
                const QUrlQuery query(*url);
                const auto items = query.queryItems(QUrl::FullyDecoded);
                const auto wrapped = std::find_if(items.begin(), items.end(), [](const auto &item) { return item.first == u"url"; });
                if (wrapped != items.end()) {
                    if (std::optional<QUrl> inner = openable(wrapped->second)) {
                        url = inner;
                        written = wrapped->second;
                    }
                }
            }
            if (const std::optional<Kind> found = kind(*url))
                return Link{written, *found};
        }
    }
    return std::nullopt;
}

QUrl Link::address() const
{
    return QUrl(url, QUrl::StrictMode);
}

QUrl appURL(const Link &link, bool teamsInstalled)
{
    const QUrl address = link.address();
    if (!teamsInstalled || link.kind != Kind::teams || !hostIs(address.host().toLower(), Hosts::teamsWeb)
        || !address.path(QUrl::FullyDecoded).startsWith(u"/l/"))
        return address;
    QUrl app = address;
    app.setHost(QString());
    app.setPort(-1);
    app.setScheme(QStringLiteral("msteams"));
    return app.isValid() ? app : address;
}

std::optional<QUrl> callURL(const QString &email, CallMode mode, bool teamsInstalled, const std::optional<QString> &tenantId)
{
    const QString address = email.trimmed();
    if (!isEmail(address))
        return std::nullopt;
    QUrl url;
    if (teamsInstalled) {
        url.setScheme(QStringLiteral("msteams"));
    } else {
        url.setScheme(QStringLiteral("https"));
        url.setHost(QLatin1String(Hosts::teamsWeb));
    }
    url.setPath(mode == CallMode::chat ? QStringLiteral("/l/chat/0/0") : QStringLiteral("/l/call/0/0"));
    // Encoded by hand: "?", "#", "&" and "=" in a typed address must not start a parameter
    // of their own; "@" and "+" stay as a URL builder leaves them.
    QByteArray query = "users=" + QUrl::toPercentEncoding(address, "!$'()*+,;:@/");
    if (mode == CallMode::video)
        query += "&withVideo=true";
    if (tenantId && isTenantID(*tenantId))
        query += "&tenantId=" + tenantId->toLower().toLatin1();
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

bool isEmail(const QString &text)
{
    const QStringList pieces = text.split(u'@');
    if (pieces.size() != 2 || pieces.first().isEmpty())
        return false;
    const QString &domainPart = pieces.last();
    if (!domainPart.contains(u'.') || domainPart.startsWith(u'.') || domainPart.endsWith(u'.'))
        return false;
    static const QString forbidden = QStringLiteral("<>\"(),;:\\[]");
    for (const QChar c : text) {
        if (c.isSpace() || forbidden.contains(c))
            return false;
    }
    return TextCut::count(text) <= 254;
}

bool isTenantID(const QString &text)
{
    return tenantPattern().match(text).hasMatch();
}

std::optional<QString> domain(const QString &text)
{
    const QString address = text.trimmed();
    if (!isEmail(address))
        return std::nullopt;
    return address.section(u'@', 1).toLower();
}

std::optional<QString> tenantID(const QByteArray &document)
{
    const QJsonDocument json = QJsonDocument::fromJson(document);
    if (!json.isObject())
        return std::nullopt;
    const QJsonValue issuer = json.object().value(QLatin1String("issuer"));
    if (!issuer.isString())
        return std::nullopt;
    const QUrl url(issuer.toString(), QUrl::StrictMode);
    if (!url.isValid() || !hostIs(url.host().toLower(), Hosts::signIn))
        return std::nullopt;
    for (const QString &component : url.path(QUrl::FullyDecoded).split(u'/', Qt::SkipEmptyParts)) {
        if (isTenantID(component))
            return component.toLower();
    }
    return std::nullopt;
}

QString initials(const QString &name)
{
    static const QStringList particles{QStringLiteral("de"),  QStringLiteral("van"), QStringLiteral("der"), QStringLiteral("den"),
                                       QStringLiteral("het"), QStringLiteral("ten"), QStringLiteral("ter"), QStringLiteral("von"),
                                       QStringLiteral("da"),  QStringLiteral("di"),  QStringLiteral("le"),  QStringLiteral("la")};
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList words;
    for (const QString &word : name.split(blanks, Qt::SkipEmptyParts)) {
        if (!particles.contains(word.toLower()))
            words.append(word);
    }
    if (words.isEmpty())
        return QStringLiteral("?");
    QString letters = TextCut::first(words.first(), 1);
    if (words.size() >= 2)
        letters += TextCut::first(words.last(), 1);
    return letters.toUpper();
}

std::optional<QString> place(const QString &location)
{
    QString text = location.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    for (const QString &candidate : candidates(text))
        text.remove(candidate);
    static const QStringList labels{QStringLiteral("Microsoft Teams Meeting"), QStringLiteral("Microsoft Teams-vergadering"),
                                    QStringLiteral("Zoom Meeting"), QStringLiteral("Google Meet")};
    for (const QString &label : labels)
        text.remove(label, Qt::CaseInsensitive);
    const auto trimmed = [](QChar c) { return c.isSpace() || c == u';' || c == u',' || c == u'<' || c == u'>'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && trimmed(text.at(begin)))
        ++begin;
    while (end > begin && trimmed(text.at(end - 1)))
        --end;
    if (begin == end)
        return std::nullopt;
    return text.mid(begin, end - begin);
}

QString key(const QString &identifier, const QDateTime &start)
{
    const qint64 seconds = start.isValid() ? start.toSecsSinceEpoch() : 0;
    const QByteArray text = identifier.toUtf8() + '|' + QByteArray::number(seconds);
    quint64 hash = 0xcbf29ce484222325ULL;
    for (const char byte : text) {
        hash ^= quint8(byte);
        hash *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

} // namespace Meetings
