#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <array>
#include <optional>

// The one place that knows where the bar vendor's services live: its app catalogue, its
// releases (GitHub's REST API, GitHub's web host and the vendor's repository there) and the
// content server with the standard page's picture. Each has a built-in value and a user
// default that overrides it; an empty or malformed user default overrides nothing. We know
// GitHub's hosts, not the vendor's catalogue, repository or content server, so those are
// built in empty: a service whose value is empty is not set, and a fetch from it fails at
// once, before any request, with a sentence that says so.
class VendorHosts
{
public:
    enum class Host {
        catalogueBase,  // "https://…", the gateway that serves the app catalogue
        releaseAPI,     // "https://api.github.com"
        releaseWebHost, // "github.com": the release page and every download
        releaseRepo,    // "owner/name" on GitHub
        contentHost,    // the content server, "host" or "host:port", reached over plain http
    };

    // Where a fetch goes, or why it cannot go anywhere.
    struct Address {
        std::optional<QUrl> url;
        // The sentence for the user while `url` is absent.
        QString notSet;
    };

    // The built-in values.
    VendorHosts();
    // The built-in values with the user's overrides as they stand now.
    static VendorHosts fromUserDefaults();

    // The user default that overrides `host` ("vendorCatalogueBase", …).
    static QString userDefaultKey(Host host);
    // Every such key, for whatever carries the user's choices elsewhere.
    static QStringList userDefaultKeys();

    // The value in force; empty while the service is not set.
    QString value(Host host) const;
    // Points a service elsewhere (a test at its loopback stub). Besides https, a base may be
    // plain http toward a loopback address. False, and nothing changes, when `value` is not
    // of the host's form; an empty value unsets the service.
    bool set(Host host, const QString &value);

    // The catalogue of one app type: the base, "/api/v1/base-service/pub/apps/", the type in
    // decimal and "/fetchListV2".
    Address catalogue(int appType) const;
    // The vendor's latest release on GitHub's REST API.
    Address latestRelease() const;
    // The vendor's release page on GitHub's web host, for people to read.
    Address releasesPage() const;
    // The standard page's picture, "http://<content host>/dideroro/desktop/default.png";
    // empty while no content host is set.
    QString standardPageIcon() const;

    // A value of the host's form; `fromUser` allows only https bases.
    static bool accepts(Host host, const QString &value, bool fromUser);

    static QString catalogueNotSet();
    static QString releasesNotSet();

private:
    static constexpr std::size_t kHosts = 5;

    std::array<QString, kHosts> m_values;
};
