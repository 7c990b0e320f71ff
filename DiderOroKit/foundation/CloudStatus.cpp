#include "foundation/CloudStatus.h"

#include "foundation/TextTrim.h"

namespace {
// Ids of every service that can be chosen, in display order.
const QStringList &knownIds()
{
    static const QStringList ids = [] {
        QStringList made;
        for (const CloudStatus::Service &service : CloudStatus::known())
            made.append(service.id);
        return made;
    }();
    return ids;
}
} // namespace

namespace CloudStatus {

const QList<Service> &known()
{
    static const QList<Service> services{
        {QStringLiteral("m365"), QStringLiteral("Microsoft 365"), QStringLiteral("status.cloud.microsoft")},
        {QStringLiteral("azure"), QStringLiteral("Azure"), QStringLiteral("azure.status.microsoft")},
        {QStringLiteral("aws"), QStringLiteral("AWS"), QStringLiteral("health.aws.amazon.com")},
        {QStringLiteral("gcp"), QStringLiteral("Google Cloud"), QStringLiteral("status.cloud.google.com")},
        {QStringLiteral("workspace"), QStringLiteral("Google Workspace"), QStringLiteral("www.google.com/appsstatus/dashboard")},
        {QStringLiteral("github"), QStringLiteral("GitHub"), QStringLiteral("www.githubstatus.com")},
        {QStringLiteral("cloudflare"), QStringLiteral("Cloudflare"), QStringLiteral("www.cloudflarestatus.com")},
        {QStringLiteral("slack"), QStringLiteral("Slack"), QStringLiteral("slack-status.com")},
        {QStringLiteral("zoom"), QStringLiteral("Zoom"), QStringLiteral("status.zoom.us")},
        {QStringLiteral("atlassian"), QStringLiteral("Atlassian"), QStringLiteral("status.atlassian.com")},
        {QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("status.anthropic.com")},
        {QStringLiteral("openai"), QStringLiteral("OpenAI"), QStringLiteral("status.openai.com")},
        {QStringLiteral("digitalocean"), QStringLiteral("DigitalOcean"), QStringLiteral("status.digitalocean.com")},
        {QStringLiteral("vercel"), QStringLiteral("Vercel"), QStringLiteral("www.vercel-status.com")},
        {QStringLiteral("netlify"), QStringLiteral("Netlify"), QStringLiteral("www.netlifystatus.com")},
        {QStringLiteral("npm"), QStringLiteral("npm"), QStringLiteral("status.npmjs.org")},
    };
    return services;
}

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

QStringList toggled(const QStringList &choice, const QString &id, bool on)
{
    const QStringList current = sanitize(choice);
    QStringList set = current;
    if (on) {
        if (current.size() > maxServices - 1)
            return current;
        set.append(id);
    } else {
        if (current.size() < 2)
            return current;
        set.removeAll(id);
    }
    QStringList ordered;
    for (const QString &known : knownIds()) {
        if (set.contains(known))
            ordered.append(known);
    }
    return ordered;
}

} // namespace CloudStatus
