#include "support/FakeSignInBrowser.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

FakeSignInBrowser::FakeSignInBrowser()
    : m_manager(new QNetworkAccessManager(this))
{
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
}

FakeSignInBrowser::~FakeSignInBrowser()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

std::function<bool(const QUrl &)> FakeSignInBrowser::opener()
{
    return [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

void FakeSignInBrowser::open(const QUrl &url)
{
    opened.append(url);
    const QUrlQuery query(url);
    QStringList names;
    for (const auto &[name, value] : query.queryItems())
        names.append(name);
    queryNames.append(names);
    const QString back = query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (back.isEmpty() || user == User::ignores)
        return;
    QUrl to(back);
    QUrlQuery answer;
    if (user == User::approves)
        answer.setQueryItems({{QStringLiteral("state"), state}, {QStringLiteral("code"), code}, {QStringLiteral("scope"), scope}});
    else
        answer.setQueryItems({{QStringLiteral("state"), state}, {QStringLiteral("error"), QStringLiteral("access_denied")}});
    to.setQuery(answer);
    redirect(to);
}

void FakeSignInBrowser::redirect(const QUrl &to)
{
    QNetworkRequest request(to);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_manager->get(request);
    QObject::connect(reply, &QNetworkReply::finished, this, [this, reply] {
        redirectStatus.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
        reply->deleteLater();
    });
}
