#include "feeds/FeedHosts.h"

#include "foundation/Store.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSettings>

namespace FeedHosts {

namespace {
bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}
} // namespace

bool acceptable(const QUrl &url, const QString &standardScheme)
{
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == standardScheme)
        return true;
    const QString plain = standardScheme == u"wss" ? QStringLiteral("ws") : QStringLiteral("http");
    return scheme == plain && isLoopbackHost(url.host());
}

QUrl base(const Host &host, const QSettings &defaults)
{
    const QUrl standard(QLatin1String(host.standard));
    const QUrl url(defaults.value(QLatin1String(host.key)).toString(), QUrl::StrictMode);
    return acceptable(url, standard.scheme()) ? url : standard;
}

QUrl base(const Host &host)
{
    return base(host, Store::standardDefaults());
}

QString domain(const Host &host, const QSettings &defaults)
{
    static const QRegularExpression name(
        QRegularExpression::anchoredPattern(QStringLiteral("(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+[a-z0-9](?:[a-z0-9-]*[a-z0-9])?")));
    const QString stored = defaults.value(QLatin1String(host.key)).toString().toLower();
    return name.match(stored).hasMatch() ? stored : QString::fromLatin1(host.standard);
}

QString domain(const Host &host)
{
    return domain(host, Store::standardDefaults());
}

QUrl endpoint(const QUrl &base, const QString &path)
{
    QUrl url = base;
    QString start = url.path();
    while (start.endsWith(QLatin1Char('/')))
        start.chop(1);
    url.setPath(start + path);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace FeedHosts
