#pragma once

#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/seo/SiteFeed.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTimeZone>

// A website feed over loopback: Google (APIs, token endpoint, sign-in) is one stub, the
// site another; the secrets live in a table that records which writes went out at once.
struct SiteFeedHarness {
    LoopbackHttpStub google;
    LoopbackHttpStub site;
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    QHash<QString, QString> secrets;
    QStringList writtenNow; // names stored without the debounce
    bool wanted = true;
    // The fake browser: what it was asked to open, and whether it opens.
    QList<QUrl> opened;
    bool browser = true;
    std::function<void(const QUrl &)> onOpen;
    std::unique_ptr<SiteFeed> feed;

    static inline const QString psiPath = QStringLiteral("/pagespeedonline/v5/runPagespeed");
    static inline const QString sitesPath = QStringLiteral("/webmasters/v3/sites");
    static inline const QString tokenPath = QStringLiteral("/token");
    static inline const QString revokePath = QStringLiteral("/revoke");

    explicit SiteFeedHarness(bool connected = false)
    {
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, folder.path());
        settings->setSeoURL(site.url(QStringLiteral("/")).toString());
        site.route(QStringLiteral("/"), {200, "text/html", "<html><head><title>A site of ours</title></head><h1>x</h1></html>", false, {}});
        google.route(psiPath, LoopbackHttpStub::json(R"({"lighthouseResult":{"categories":{"seo":{"score":0.92}}}})"));
        secrets.insert(SiteFeed::clientIdName, QStringLiteral("id.apps.example"));
        secrets.insert(SiteFeed::clientSecretName, QStringLiteral("shh"));
        if (connected)
            secrets.insert(SiteFeed::tokensName, QString::fromUtf8(GoogleTokens{"a0", "r0", farFuture()}.toJson()));
        make();
    }

    static qint64 farFuture() { return QDateTime(QDate(2030, 1, 1), QTime(0, 0), QTimeZone::utc()).toSecsSinceEpoch(); }

    void make()
    {
        FeedContext context;
        context.pageId = QStringLiteral("seo");
        context.settings = [this] { return settings.get(); };
        context.secret = [this](const QString &name) { return secrets.value(name); };
        context.setSecret = [this](const QString &name, const QString &value) { secrets.insert(name, value); };
        context.setSecretNow = [this](const QString &name, const QString &value) {
            secrets.insert(name, value);
            writtenNow.append(name);
        };
        context.pageWanted = [this] { return wanted; };
        context.openUrl = [this](const QUrl &url) {
            opened.append(url);
            if (onOpen)
                onOpen(url);
            return browser;
        };
        const QUrl base = google.url(QString());
        SiteFeed::Seams seams;
        seams.base = [base](const FeedHosts::Host &host) {
            const QByteArray key(host.key);
            if (key == FeedHosts::googleAPIs.key || key == FeedHosts::googleOAuth.key || key == FeedHosts::googleAccounts.key)
                return base;
            return QUrl(QLatin1String(host.standard));
        };
        feed = std::make_unique<SiteFeed>(context, seams);
    }

    // The requests to `path` on the Google stub, in order.
    QList<LoopbackHttpStub::Request> asked(const QString &path) const
    {
        QList<LoopbackHttpStub::Request> found;
        for (const LoopbackHttpStub::Request &request : google.received()) {
            if (request.path() == path)
                found.append(request);
        }
        return found;
    }
};
