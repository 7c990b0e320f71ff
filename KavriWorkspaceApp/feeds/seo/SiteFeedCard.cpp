// The website card and its glance line, made afresh from the stored results at every fetch;
// neither asks anything of the outside.
#include "feeds/seo/SiteFeed.h"

#include "foundation/Json.h"
#include "foundation/Timing.h"

#include <QJsonArray>

namespace {
// A JSON number that is a whole number.
std::optional<qint64> whole(const QJsonValue &value)
{
    return value.isDouble() ? Json::toInt64(value.toDouble()) : std::nullopt;
}
} // namespace

QJsonObject SiteFeed::snapshot() const
{
    const QString site = address();
    const QUrl parsed(site);
    QJsonObject card{{QStringLiteral("url"), site},
                     {QStringLiteral("host"), parsed.isValid() ? parsed.host() : QString()},
                     {QStringLiteral("at"), Timing::now().toSecsSinceEpoch()},
                     {QStringLiteral("gscConnected"), m_tokens.has_value()},
                     {QStringLiteral("gscClient"), hasClient()}};
    if (m_audit)
        card.insert(QStringLiteral("audit"), *m_audit);
    if (!m_psi.isEmpty()) {
        QJsonObject psi = m_psi;
        psi.insert(QStringLiteral("at"), m_psiAt.isValid() ? m_psiAt.toSecsSinceEpoch() : qint64(0));
        card.insert(QStringLiteral("psi"), psi);
    }
    if (m_gsc) {
        QJsonObject gsc = *m_gsc;
        gsc.insert(QStringLiteral("property"), m_property.value_or(QString()));
        card.insert(QStringLiteral("gsc"), gsc);
    }
    QJsonArray errors;
    for (const OptionalText &error : {m_auditError, m_psiError, m_gscError}) {
        if (error)
            errors.append(*error);
    }
    if (!errors.isEmpty())
        card.insert(QStringLiteral("errors"), errors);
    return card;
}

std::optional<Feed::HomeLine> SiteFeed::homeLine() const
{
    QStringList pieces;
    if (const std::optional<qint64> seo = whole(m_psi.value(QLatin1String("mobile")).toObject().value(QLatin1String("seo"))))
        pieces.append(QStringLiteral("SEO ") + QString::number(*seo));
    if (m_gsc) {
        if (const std::optional<qint64> clicks = whole(m_gsc->value(QLatin1String("clicks"))))
            pieces.append(SiteAudit::shortCount(*clicks) + QStringLiteral(" clicks"));
    }
    if (pieces.isEmpty())
        return std::nullopt;
    return HomeLine{pieces.join(QStringLiteral(" · ")), std::nullopt, std::nullopt, {}};
}
