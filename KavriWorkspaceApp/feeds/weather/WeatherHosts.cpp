/*
 * Picks each outside service's base address: the user default when it is a valid http or https URL
 * with a host, else the built-in address. It then builds endpoints by appending a path to that
 * base.
 */
#include "feeds/weather/WeatherHosts.h"

#include "foundation/Store.h"

#include <QSettings>

namespace WeatherHosts {

QUrl base(const Host &host, const QSettings &defaults)
{
    // A missing key gives empty text, which fails the check below and falls back to the standard
    // address.
    const QString text = defaults.value(QLatin1String(host.key)).toString();
    // Strict mode rejects malformed text instead of patching it up.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https"))
        return url;
    return QUrl(QLatin1String(host.standard));
}

QUrl base(const Host &host)
{
    return base(host, Store::standardDefaults());
}

QUrl endpoint(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString start = url.path();
    // Example: base path "/api/" with "/v1/forecast" gives "/api/v1/forecast"; trailing slashes
    // are dropped so the joint is a single slash.
    while (start.endsWith(QLatin1Char('/')))
        start.chop(1);
    url.setPath(start + path);
    // Any query or fragment on the base is dropped; the caller sets its own query.
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace WeatherHosts
