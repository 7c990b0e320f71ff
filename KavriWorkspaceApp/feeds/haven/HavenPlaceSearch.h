#pragma once

#include "feeds/haven/PlaceResult.h"
#include "foundation/CancelToken.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class FeedHttp;

// The places editor's search: OpenStreetMap's Nominatim, the host the weather's place
// names come from, asked for eight answers near the editor's centre (a box of 200 km each
// way that only ranks, never bounds). At most one request a second from this computer, as
// the service asks, and 15 s for an answer. Main thread.
class HavenPlaceSearch : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxResults = 8;
    static constexpr double nearKm = 200;
    static constexpr double timeout = 15;
    static constexpr double spacing = 1;

    // `base` replaces the service's address (tests); the user defaults' when empty.
    explicit HavenPlaceSearch(QUrl base = QUrl(), QObject *parent = nullptr);
    ~HavenPlaceSearch() override;

    struct Centre {
        double lat = 0;
        double lon = 0;
    };

    // The answers; none when the service failed or answered with something else.
    QCoro::Task<std::optional<QList<PlaceResult>>> search(QString query, std::optional<Centre> centre, CancelToken cancel = {});

    // The request for `query` at `base`.
    static QUrl url(const QUrl &base, const QString &query, const std::optional<Centre> &centre);
    // The answers of a body; none when it is not a list. Answers without a usable position
    // are dropped.
    static std::optional<QList<PlaceResult>> parse(const QByteArray &body);
    // Who is asking, as the map's and the search's providers want it said.
    static QByteArray userAgent();

private:
    QUrl m_base;
    FeedHttp *m_http;
};
