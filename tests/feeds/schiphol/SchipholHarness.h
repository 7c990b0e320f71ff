#pragma once

#include "feeds/schiphol/SchipholFeed.h"
#include "support/LoopbackHttpStub.h"

#include <QHash>
#include <QTemporaryDir>

#include <memory>

// A Schiphol feed over the loopback stub: every service at the stub, the places file in a
// temporary folder, the secrets and the bar's interest set by the test.
struct SchipholHarness {
    LoopbackHttpStub stub;
    QTemporaryDir folder;
    QHash<QString, QString> secrets;
    bool open = false;
    bool home = false;
    bool installed = false;
    int openAsked = 0;
    std::unique_ptr<SchipholFeed> feed;

    static QString aircraftPath() { return QStringLiteral("/v2/point/52.3086/4.7639/20"); }

    explicit SchipholHarness(bool withKeys = false)
    {
        if (withKeys)
            secrets = {{SchipholFeed::idName, QStringLiteral("my-id")}, {SchipholFeed::keyName, QStringLiteral("my-key")}};
        make();
    }

    SchipholFeed::Seams seams() const
    {
        const QUrl base = stub.url(QString());
        return SchipholFeed::Seams{base, base, base, base, folder.filePath(QStringLiteral("KavriWorkspaceMac/schiphol-places.json"))};
    }

    void make(std::optional<SchipholFeed::Seams> replaced = std::nullopt)
    {
        FeedContext context;
        context.pageId = QStringLiteral("schiphol");
        context.secret = [this](const QString &name) { return secrets.value(name); };
        SchipholFeed::Interest interest{[this] {
                                            ++openAsked;
                                            return open;
                                        },
                                        [this] { return home; }, [this] { return installed; }};
        feed = std::make_unique<SchipholFeed>(context, interest, replaced.value_or(seams()));
    }
};
