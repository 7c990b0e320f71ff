#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <optional>

// The online-meeting links of calendar events and the Teams links of the speed dial: pure
// functions over free text, any thread. Invitations come from anyone, so a link is only ever
// an https address on one of the hosts below, without user info, parsed strictly; what is
// opened is that strict parse (`Link::address`), never a looser reading of the text.
namespace Meetings {

// The services' hosts, compared in lower case.
namespace Hosts {
inline constexpr char teamsWeb[] = "teams.microsoft.com"; // Teams for work and school; also the call links
inline constexpr char teamsPersonal[] = "teams.live.com";
inline constexpr char teamsCloud[] = "teams.cloud.microsoft";
inline constexpr char zoom[] = "zoom.us"; // and every subdomain
inline constexpr char meet[] = "meet.google.com";
inline constexpr char safeLinks[] = "safelinks.protection.outlook.com"; // Outlook's wrappers live below it
inline constexpr char signIn[] = "login.microsoftonline.com";
} // namespace Hosts

enum class Kind { teams, zoom, meet };
QString rawValue(Kind kind);
std::optional<Kind> kindFromRaw(const QString &raw);

struct Link {
    QString url; // as the text wrote it (unwrapped from a protection wrapper), letter case kept
    Kind kind = Kind::teams;
    // The address to open: `url` parsed strictly, as it was when it was found.
    QUrl address() const;
    friend bool operator==(const Link &, const Link &) = default;
};

enum class CallMode { audio, video, chat };
inline constexpr std::array<CallMode, 3> allCallModes{CallMode::audio, CallMode::video, CallMode::chat};
QString rawValue(CallMode mode);
std::optional<CallMode> callModeFromRaw(const QString &raw);

// The "https://" links in a text, in order, cut at a blank or one of " ' < > ) ] and
// without trailing ".", "," or ";".
QStringList candidates(const QString &text);
// The kind of a meeting address by its host and path; none for anything else.
std::optional<Kind> kind(const QUrl &url);

// The first meeting link of the texts (null ones skipped), earlier texts first; Outlook's
// protection wrappers are unwrapped. Scheme and host are compared in any letter case; the
// link comes back as written.
std::optional<Link> joinLink(const QStringList &texts);
// The link to open: a Teams join link on the work-and-school host as "msteams:" when Teams
// is installed, else the link itself.
QUrl appURL(const Link &link, bool teamsInstalled);
// A Teams call or chat with `email`, with the tenant when it is one; none when the trimmed
// address is not one.
std::optional<QUrl> callURL(const QString &email, CallMode mode, bool teamsInstalled, const std::optional<QString> &tenantId);

// An address as the speed dial accepts it (untrimmed): one "@", a local part, a dotted
// domain, at most 254 characters as people count them, no blanks or < > " ( ) , ; : \ [ ].
bool isEmail(const QString &text);
bool isTenantID(const QString &text);
// The lower-case domain of a trimmed address; none when it is not one.
std::optional<QString> domain(const QString &text);
// The tenant in the issuer of a Microsoft OpenID configuration document, lower case.
std::optional<QString> tenantID(const QByteArray &document);
// One or two capital letters of a name, Dutch and German particles skipped; "?" for none.
QString initials(const QString &name);
// A location without its meeting links and service labels; none when nothing is left.
std::optional<QString> place(const QString &location);
// 16 hexadecimal digits naming one occurrence: FNV-1a of the identifier, "|" and the start
// in whole seconds.
QString key(const QString &identifier, const QDateTime &start);

} // namespace Meetings
