#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class FeedHttp;

// The Schiphol page: the live aircraft within 20 NM of the airport (an open ADS-B service,
// no key), fitted to the six runways to tell which are in use for landing and take-off,
// the landings and take-offs of the last hour with their flight numbers and towns (an
// aircraft route service), and, with a Public Flight API id and key, the airport's next
// arrivals and departures.
//
// Two loops: the traffic loop polls every 10 s while the page is open on the bar, 30 s
// while the home page is shown, 300 s while the app is only installed and not at all
// otherwise; the board loop every 180 s while open, 900 s while installed, and only with
// both credentials. Neither looks at this computer's sleep: the hub's rules do. The only
// file is the cache of town names, "schiphol-places.json". Main thread only.
class SchipholFeed : public Feed
{
    Q_OBJECT
public:
    static inline const QString idName = QStringLiteral("schiphol-id");
    static inline const QString keyName = QStringLiteral("schiphol-key");

    // ---- Records

    enum class Phase { arriving, departing };

    // One runway end: the threshold used when landing or taking off in one direction.
    struct End {
        QString id;
        double lat = 0;
        double lon = 0;
        double heading = 0; // degrees, the direction of travel on this end
    };
    struct Runway {
        QString name;
        End a;
        End b;
    };
    // The best match of an airborne aircraft to a runway end; lower scores are better. `km`
    // is the distance still to fly to the threshold on arrival, or beyond the far end on
    // departure (negative while still over the runway).
    struct Fit {
        End end;
        Runway runway;
        Phase phase = Phase::arriving;
        double score = 0;
        double km = 0;
    };
    // One tracked aircraft as of its last sample.
    struct Plane {
        QString callsign;
        QString type;
        QString reg;
        double lat = 0;
        double lon = 0;
        std::optional<double> track;
        bool ground = false;
        double height = 0; // feet, 0 on the ground
        double gs = 0;     // knots
        std::optional<double> rate; // feet per minute
        QDateTime seen;
        std::optional<Phase> phase;
        std::optional<QString> end;
    };
    // One landing or take-off.
    struct Movement {
        QString hex;
        QString callsign;
        QString type;
        Phase phase = Phase::arriving;
        QString end;
        QString runway;
        QDateTime at;
    };
    // What the route service knows of a callsign; a lookup without an answer keeps all three
    // empty, so it is not asked again for a day.
    struct Route {
        std::optional<QString> flight;
        std::optional<QString> from;
        std::optional<QString> to;
        QDateTime at;
    };
    // One row of the board.
    struct Flight {
        QString name;
        QDateTime sched;
        std::optional<QDateTime> est;
        QString place; // IATA code of the other airport, empty when unknown
        QStringList states;
        std::optional<QString> gate;
        bool cancelled = false;
    };
    // Why a board request gave nothing.
    struct BoardError {
        enum class Kind { status, refused, limited };
        Kind kind = Kind::status;
        int code = 0; // the HTTP status for `status`, 0 for an answer that was not HTTP
        QString text() const;
        static BoardError status(int code) { return {Kind::status, code}; }
        static BoardError refused() { return {Kind::refused, 0}; }
        static BoardError limited() { return {Kind::limited, 0}; }
    };

    // Where the services are; the real ones (by their user defaults) when empty.
    struct Seams {
        QUrl aircraft;
        QUrl routes;
        QUrl api;
        QUrl token;
        QString placesPath; // "schiphol-places.json" in the app's folder when empty
    };

    // The three grades of the bar's interest, asked afresh at every use.
    struct Interest {
        std::function<bool()> open;      // the page fetched under 120 s ago
        std::function<bool()> home;      // the home glance fetched under 120 s ago
        std::function<bool()> installed; // not dormant; the app installed or the page wanted
    };

    explicit SchipholFeed(FeedContext context, Seams seams = {});
    // The same with the grades given by the caller rather than read from the hub's rules.
    SchipholFeed(FeedContext context, Interest interest, Seams seams);
    ~SchipholFeed() override;

    // ---- The feed's face

    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    void refreshNow() override {}
    // The card with the user's clock setting (24 hours without settings).
    QJsonObject snapshot() const override;
    QJsonObject snapshot(bool clock24h) const;
    std::optional<HomeLine> homeLine() const override;

    // ---- Pure parts

    static const QList<Runway> &runways();
    // The airport frame in km around the reference point: x east, y north.
    static std::pair<double, double> frame(double lat, double lon);
    static std::optional<Fit> classify(double x, double y, std::optional<double> track, double height,
                                       std::optional<double> rate, std::optional<bool> climbing);
    // The text shown for a flight's state codes, by the direction's table.
    static QString status(const QStringList &states, bool arrival);
    // The airport's time zone.
    static QTimeZone amsterdam();
    // A time as the card shows it: "HH:mm", or "h:mm" on a 12-hour clock, in Amsterdam.
    static QString clock(const QDateTime &time, bool clock24h);
    // One element of a board answer as a row, by the row rules; none when it is dropped.
    static std::optional<Flight> row(const QJsonObject &element, bool arrival, const QDateTime &now);
    // The runway end's place in the table (end a before b); past the end for unknown ids.
    static int tableOrder(const QString &endId);

    // ---- Live traffic

    // Takes one answer's aircraft into the tracked planes and movements.
    void ingest(const QList<QJsonObject> &aircraft);

    const QHash<QString, Plane> &planes() const { return m_planes; }
    const QList<Movement> &movements() const { return m_movements; }
    const QHash<QString, Route> &routes() const { return m_routes; }
    const QStringList &routeQueue() const { return m_routeQueue; }
    const QDateTime &lastFetch() const { return m_lastFetch; }
    const QDateTime &movementsSince() const { return m_movementsSince; }
    const std::optional<QString> &trafficError() const { return m_trafficError; }
    qint64 aircraftCount() const { return m_aircraftCount; }

    // ---- The board

    // Both secrets are stored and hold more than white space.
    bool hasCredentials() const;
    // The id or key was saved: a new sign-in, a pass at once, and no pass begun before
    // stores anything.
    void credentialsDidChange();

    const QList<Flight> &arrivals() const { return m_arrivals; }
    const QList<Flight> &departures() const { return m_departures; }
    const std::optional<QString> &boardError() const { return m_boardError; }
    const QDateTime &boardAt() const { return m_boardAt; }
    const QHash<QString, QString> &places() const { return m_places; }
    std::optional<bool> legacy() const { return m_legacy; }
    QString placesPath() const;

    // One pass of each loop's work as the loops run it: the aircraft and then the routes;
    // the board.
    QCoro::Task<> trafficPass(CancelToken cancel = {});
    QCoro::Task<> boardPass(CancelToken cancel = {});

    // How many loops run now (two after start).
    int runningLoops() const;

    // Limits.
    static constexpr int maxPlanes = 5000;
    static constexpr int maxText = 100;
    static constexpr qsizetype aircraftCap = 16 * 1024 * 1024;
    static constexpr qsizetype otherCap = 2 * 1024 * 1024;
    static constexpr qint64 placesCap = 1024 * 1024;
    static constexpr double requestTimeout = 15;
    static constexpr double requestDeadline = 25;
    // How the texts name the two aircraft services.
    static inline const QString aircraftLabel = QStringLiteral("adsb.lol");
    static inline const QString routesLabel = QStringLiteral("adsbdb.com");

    // Seams for tests and benchmarks: planes, routes and board rows set by hand.
    void setPlane(const QString &hex, const Plane &plane) { m_planes.insert(hex, plane); }
    void setRoute(const QString &callsign, const Route &route) { m_routes.insert(callsign, route); }
    void setBoard(QList<Flight> arrivals, QList<Flight> departures)
    {
        m_arrivals = std::move(arrivals);
        m_departures = std::move(departures);
    }

private:
    struct Token {
        QString value;
        QDateTime until;
    };

    QCoro::Task<> trafficLoop(CancelToken cancel);
    QCoro::Task<> boardLoop(CancelToken cancel);
    QCoro::Task<> pollTraffic(CancelToken cancel);
    QCoro::Task<> resolveRoutes(CancelToken cancel);
    QCoro::Task<> pollBoard(CancelToken cancel);
    // Throws BoardError, HttpTransportError and CancelledError.
    QCoro::Task<std::optional<QJsonObject>> get(QString path, QList<std::pair<QString, QString>> query, CancelToken cancel);
    QCoro::Task<std::optional<QString>> bearer(QString id, QString secret, CancelToken cancel);

    void record(const QString &hex, const Plane &plane, Phase phase, const QString &end, const QString &runway, const QDateTime &at);
    QString secret(const QString &name) const;
    void loadPlaces();
    void savePlaces() const;
    void announce();

    QUrl aircraftBase() const;
    QUrl routesBase() const;
    QUrl apiBase() const;
    QUrl tokenBase() const;

    FeedContext m_context;
    Interest m_interest;
    Seams m_seams;
    FeedHttp *m_http;
    WakeSignal m_wake;

    QHash<QString, Plane> m_planes;
    QList<Movement> m_movements;
    QHash<QString, Route> m_routes;
    QStringList m_routeQueue;
    QDateTime m_lastFetch;
    QDateTime m_movementsSince;
    std::optional<QString> m_trafficError;
    qint64 m_aircraftCount = 0;

    QList<Flight> m_arrivals;
    QList<Flight> m_departures;
    std::optional<QString> m_boardError;
    QDateTime m_boardAt;
    std::optional<Token> m_token;
    std::optional<bool> m_legacy;
    QHash<QString, QString> m_places;
    bool m_credentialsChanged = false;
    quint64 m_generation = 0; // bumped by every change of the credentials

    LoopHandle m_trafficLoop;
    LoopHandle m_boardLoop;
};
