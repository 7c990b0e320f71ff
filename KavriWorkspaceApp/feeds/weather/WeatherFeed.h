#pragma once

#include "feeds/LoopFeed.h"

#include <QJsonObject>

// The weather page's line on the home glance: the sky and the temperature at the settings'
// place, asked at most every ten minutes while the glance is wanted. The bar's weather app
// fetches its own page; this feed serves none.
class WeatherFeed : public LoopFeed
{
    Q_OBJECT
public:
    // The weather is asked at most this often, in seconds.
    static constexpr double everySeconds = 600;

    explicit WeatherFeed(FeedContext context);
    ~WeatherFeed() override;

    QJsonObject snapshot() const override { return {}; }
    std::optional<HomeLine> homeLine() const override;

    // The last weather read; kept when a later read fails.
    const std::optional<FeedContext::Weather> &now() const { return m_now; }

private:
    friend struct FeedTestAccess;
    QCoro::Task<> run(CancelToken cancel) override;

    std::optional<FeedContext::Weather> m_now;
};
