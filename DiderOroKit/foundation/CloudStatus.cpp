#include "foundation/CloudStatus.h"

#include "foundation/TextTrim.h"

namespace {
// Ids of every service that can be chosen, in display order.
const QStringList &knownIds()
{
    static const QStringList ids{
        QStringLiteral("m365"), QStringLiteral("azure"), QStringLiteral("aws"), QStringLiteral("gcp"),
        QStringLiteral("workspace"), QStringLiteral("github"), QStringLiteral("cloudflare"), QStringLiteral("slack"),
        QStringLiteral("zoom"), QStringLiteral("atlassian"), QStringLiteral("claude"), QStringLiteral("openai"),
        QStringLiteral("digitalocean"), QStringLiteral("vercel"), QStringLiteral("netlify"), QStringLiteral("npm"),
    };
    return ids;
}
} // namespace

namespace CloudStatus {

const QStringList &defaults()
{
    static const QStringList ids = knownIds().mid(0, maxServices);
    return ids;
}

QStringList sanitize(const std::optional<QStringList> &stored)
{
    if (!stored)
        return defaults();
    QStringList choice;
    for (const QString &entry : *stored) {
        const QString id = TextTrim::spacesAndTabs(entry).toLower();
        if (!knownIds().contains(id) || choice.contains(id))
            continue;
        choice.append(id);
        if (choice.size() == maxServices)
            break;
    }
    return choice.isEmpty() ? defaults() : choice;
}

} // namespace CloudStatus
