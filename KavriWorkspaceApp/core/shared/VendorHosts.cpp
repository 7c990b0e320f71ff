/*
 * Holds one string per vendor service, filled from a constant table of built-in values and
 * replaced by validated user defaults or by set(), and turns those strings into fetch addresses.
 * accepts() checks each value against its service's form: an https base URL, a bare host name, an
 * owner/name repository, or a host with optional port. The address builders join these parts with
 * fixed paths and return either a strictly parsed URL or the service's not-set sentence.
 */
#include "core/shared/VendorHosts.h"
#include "core/AppLogging.h"

#include "core/shared/UserDefaults.h"

#include <QHostAddress>
#include <QLoggingCategory>
#include <QRegularExpression>

namespace {
struct HostRow {
    VendorHosts::Host host;
    const char *key;
    const char *builtIn;
};

// One row per service: its user default and its built-in value ("" for not set).
constexpr std::array<HostRow, 5> kVendorHostsRows{{
    {VendorHosts::Host::catalogueBase, "vendorCatalogueBase", ""},
    {VendorHosts::Host::releaseAPI, "vendorReleaseAPI", "https://api.github.com"},
    {VendorHosts::Host::releaseWebHost, "vendorReleaseWebHost", "github.com"},
    {VendorHosts::Host::releaseRepo, "vendorReleaseRepo", ""},
    {VendorHosts::Host::contentHost, "vendorContentHost", ""},
}};

// Checked at compile time so that rowOf() and m_values can index by the enum value; a reordered or
// missing row stops the build.
constexpr bool rowsInOrder()
{
    for (std::size_t i = 0; i < kVendorHostsRows.size(); ++i) {
        if (std::size_t(kVendorHostsRows.at(i).host) != i)
            return false;
    }
    return true;
}
static_assert(rowsInOrder(), "one row per host, in the order of VendorHosts::Host");

// Longer than any real host name (253) or address needs.
constexpr qsizetype kMaxLength = 512;

const HostRow &rowOf(VendorHosts::Host host)
{
    return kVendorHostsRows.at(std::size_t(host));
}

// Accepts dot-separated labels of 1 to 63 letters, digits or hyphens, none starting or ending with
// a hyphen, up to 253 characters in all; "a-.b" and "-a" fail, "my-host.example" passes.
bool isHostName(const QString &text)
{
    static const QRegularExpression name(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*")));
    return text.size() <= 253 && name.match(text).hasMatch();
}

bool isLoopback(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// "https://host[:port][/path]" without user, query or fragment; plain http only toward a
// loopback address and only when not from the user.
bool isBase(const QString &text, bool fromUser)
{
    // Strict parsing refuses malformed input; a URL with credentials, a query or a fragment is
    // refused whatever its scheme.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return !fromUser && url.scheme() == QLatin1String("http") && isLoopback(url.host());
}

// The pattern alone would let "owner/.." through, so a part that is exactly "." or ".." is refused
// as well.
bool isRepo(const QString &text)
{
    static const QRegularExpression repo(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.-]+/[A-Za-z0-9_.-]+")));
    if (!repo.match(text).hasMatch())
        return false;
    const QStringList parts = text.split(QLatin1Char('/'));
    return !parts.contains(QStringLiteral(".")) && !parts.contains(QStringLiteral(".."));
}

// "host" or "host:port", the port 1 to 65535 in decimal.
bool isHostAndPort(const QString &text)
{
    // Splits at the last colon; "host:8080" passes, while "host:0", "host:65536" and "host:" fail
    // the port checks.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return isHostName(text);
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{1,5}")));
    const QString port = text.mid(colon + 1);
    return isHostName(text.left(colon)) && digits.match(port).hasMatch() && port.toInt() >= 1 && port.toInt() <= 65535;
}

QString withoutTrailingSlash(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

VendorHosts::Address addressOf(const QString &text, const QString &notSet)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {std::nullopt, notSet};
    return {url, {}};
}
// `root` + `repository` + `tail`, while both the root and the repository are set.
VendorHosts::Address onRepository(const QString &root, const QString &repository, const QString &tail)
{
    // Either part empty means the release services are not set, and no URL is built.
    if (root.isEmpty() || repository.isEmpty())
        return {std::nullopt, VendorHosts::releasesNotSet()};
    return addressOf(root + repository + tail, VendorHosts::releasesNotSet());
}
} // namespace

// Copies every built-in value, so the release API and web host start set and the other three start
// empty.
VendorHosts::VendorHosts()
{
    for (const HostRow &row : kVendorHostsRows)
        m_values.at(std::size_t(row.host)) = QString::fromLatin1(row.builtIn);
}

// Each key is read and trimmed; an empty value leaves the built-in, and one failing accepts() with
// fromUser true, such as an http loopback base, is logged and leaves the built-in.
VendorHosts VendorHosts::fromUserDefaults()
{
    VendorHosts hosts;
    for (const HostRow &row : kVendorHostsRows) {
        const QString key = QString::fromLatin1(row.key);
        const QString wanted = UserDefaults::string(key).trimmed();
        if (wanted.isEmpty())
            continue;
        if (accepts(row.host, wanted, true))
            hosts.m_values.at(std::size_t(row.host)) = wanted;
        else
            qCWarning(lcVendorHosts) << "ignoring the user default" << key << "(not of its form)";
    }
    return hosts;
}

QString VendorHosts::userDefaultKey(Host host)
{
    return QString::fromLatin1(rowOf(host).key);
}

QStringList VendorHosts::userDefaultKeys()
{
    QStringList keys;
    for (const HostRow &row : kVendorHostsRows)
        keys << QString::fromLatin1(row.key);
    return keys;
}

QString VendorHosts::value(Host host) const
{
    return m_values.at(std::size_t(host));
}

// Validates with fromUser false, which also admits http toward localhost or a loopback address.
bool VendorHosts::set(Host host, const QString &value)
{
    if (!value.isEmpty() && !accepts(host, value, false))
        return false;
    m_values.at(std::size_t(host)) = value;
    return true;
}

// Values longer than kMaxLength are refused before any pattern runs; a Host outside the enum falls
// through the switch to false.
bool VendorHosts::accepts(Host host, const QString &value, bool fromUser)
{
    if (value.isEmpty() || value.size() > kMaxLength)
        return false;
    switch (host) {
    case Host::catalogueBase:
    case Host::releaseAPI:
        return isBase(value, fromUser);
    case Host::releaseWebHost:
        return isHostName(value);
    case Host::releaseRepo:
        return isRepo(value);
    case Host::contentHost:
        return isHostAndPort(value);
    }
    return false;
}

QString VendorHosts::catalogueNotSet()
{
    return QStringLiteral("no address is set for the vendor's catalogue");
}

QString VendorHosts::releasesNotSet()
{
    return QStringLiteral("no address is set for the vendor's releases");
}

VendorHosts::Address VendorHosts::catalogue(int appType) const
{
    const QString base = value(Host::catalogueBase);
    if (base.isEmpty())
        return {std::nullopt, catalogueNotSet()};
    return addressOf(withoutTrailingSlash(base) + QStringLiteral("/api/v1/base-service/pub/apps/")
                         + QString::number(appType) + QStringLiteral("/fetchListV2"),
                     catalogueNotSet());
}

VendorHosts::Address VendorHosts::latestRelease() const
{
    const QString api = value(Host::releaseAPI);
    return onRepository(api.isEmpty() ? QString() : withoutTrailingSlash(api) + QStringLiteral("/repos/"),
                        value(Host::releaseRepo), QStringLiteral("/releases/latest"));
}

VendorHosts::Address VendorHosts::releasesPage() const
{
    const QString web = value(Host::releaseWebHost);
    return onRepository(web.isEmpty() ? QString() : QStringLiteral("https://") + web + QLatin1Char('/'),
                        value(Host::releaseRepo), QStringLiteral("/releases"));
}

QString VendorHosts::standardPageIcon() const
{
    const QString host = value(Host::contentHost);
    if (host.isEmpty())
        return {};
    return QStringLiteral("http://") + host + QStringLiteral("/dideroro/desktop/default.png");
}
