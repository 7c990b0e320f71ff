#pragma once

#include "feeds/FeedContext.h"
#include "feeds/cask/CaskFeed.h"
#include "support/LoopbackHttpStub.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace CaskFixture {

inline const QString kCredits = QStringLiteral("/v01/utilities/credit_balance");
inline const QString kPricing = QStringLiteral("/v01/whisky/auction_pricing");
inline const QString kLots = QStringLiteral("/v01/whisky/auction_listings");
inline const QString kSearch = QStringLiteral("/v01/whisky/bottle_search");

inline QByteArray caskBottlesFile(const QByteArray &bottles)
{
    return "{\"bottles\":" + bottles + "}";
}

// A cask feed over the stub with its files in a folder of its own ("app" inside a temporary
// folder, made on first write). The service has credits to spare by default.
struct CaskHarness {
    LoopbackHttpStub stub;
    QTemporaryDir root;
    QString folder = root.path() + QStringLiteral("/app");
    QString key = QStringLiteral("ws-key");
    bool wanted = true;
    std::unique_ptr<CaskFeed> feed;

    CaskHarness()
    {
        stub.route(kCredits, LoopbackHttpStub::json(R"({"credit_usage":10,"credit_limit":1000})"));
        stub.route(kPricing, LoopbackHttpStub::json(R"({"market_value":80,"market_value_history":[{"date":"2026-01-01","market_value":80}]})"));
        stub.route(kLots, LoopbackHttpStub::json(R"({"listings":[]})"));
    }

    void write(const QString &name, const QByteArray &bytes)
    {
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(folder + QLatin1Char('/') + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    CaskFeed &make()
    {
        FeedContext context;
        context.pageId = QStringLiteral("cask");
        context.secret = [this](const QString &name) { return name == u"whiskystats" ? key : QString(); };
        context.installedOrWanted = [this] { return wanted; };
        feed = std::make_unique<CaskFeed>(context, CaskFeed::Seams{folder, stub.url(QString()), nullptr});
        return *feed;
    }

    QStringList paths() const
    {
        QStringList found;
        for (const LoopbackHttpStub::Request &request : stub.received())
            found.append(request.path());
        return found;
    }
};

inline CaskBottle caskBottle(const QString &whiskyId, qint64 quantity = 1, std::optional<double> price = std::nullopt)
{
    return CaskBottle{QStringLiteral("id-") + whiskyId, whiskyId, QStringLiteral("Name ") + whiskyId, quantity, price, std::nullopt};
}

} // namespace CaskFixture
