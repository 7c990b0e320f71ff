// The website page's readers: a fetched page's markup, robots.txt and the sitemap, and
// Google's answers (PageSpeed, Search Console rows, errors, tokens).
#include "FuzzTarget.h"

#include "feeds/seo/GoogleTokens.h"
#include "feeds/seo/SiteAudit.h"

#include <QJsonDocument>
#include <QJsonObject>

QUILLMOR_FUZZ_TARGET(site)
{
    const QString text = QString::fromUtf8(bytes);
    (void)SiteAudit::markup(text);
    (void)SiteAudit::meta(QStringLiteral("description"), text, QStringLiteral("name"));
    (void)SiteAudit::blocksEverything(text);
    (void)SiteAudit::locCount(bytes);
    (void)SiteAudit::pageSpeed(QJsonDocument::fromJson(bytes).object());
    (void)SiteAudit::googleError(bytes);
    (void)SiteAudit::rows(bytes);
    (void)GoogleTokens::fromJson(bytes);
    (void)GoogleTokenResponse::fromJson(bytes);
}
