#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "feeds/haven/HavenAIS.h"
#include "feeds/haven/HavenPlace.h"
#include "feeds/haven/HavenShip.h"
#include "feeds/haven/HavenStream.h"
#include "foundation/CancelToken.h"
#include "foundation/OneShot.h"
#include "foundation/WakeSignal.h"

#include <QDateTime>
#include <QSslConfiguration>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QThread;

// The Haven page: ships at the places of "haven.json", live from the AIS stream. While a
// key is set and the page is wanted, one loop keeps one web socket to the stream open,
// subscribed to the places' boxes; when it ends it reconnects after 10, 20, 40, 60, 60 … s
// (5 s after a connection that lasted over two minutes). Otherwise it idles up to 300 s, cut
// short by the hub's poke once a key is set and the page wanted. A watchdog every 5 s ends
// the connection when the key, the page rule or the places file changed (the next one
// subscribes anew) or after two minutes of silence. The socket lives on a worker thread;
// everything else here on the main thread.
class HavenFeed : public Feed
{
    Q_OBJECT
public:
    using AIS = HavenAIS;
    using Ship = HavenShip;
    // The one-shot end of a connection: whichever of the reader and the watchdog is first.
    using Once = OneShot<bool>;

    // Where the stream is and whom to trust there; the real service by the user defaults
    // when empty.
    struct Seams {
        QUrl endpoint;
        std::optional<QSslConfiguration> tls;
        QString placesFolder; // the application's folder when empty
    };

    // The service's name in texts for the user (its web domain).
    static inline const QString serviceName = QStringLiteral("aisstream.io");

    // The loop's waits, in seconds.
    static constexpr double idleWait = 300;
    static constexpr double watchEvery = 5;
    static constexpr double silenceLimit = 120;
    static constexpr double longConnection = 120;
    static constexpr double firstPause = 5;
    static constexpr double longestPause = 60;

    explicit HavenFeed(FeedContext context, Seams seams = {});
    ~HavenFeed() override;

    // Stops first, so two connections never run.
    void start() override;
    // Ends the loop and closes the socket with 1001; lastError, the counts, the ships and
    // the places stay.
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    void refreshNow() override { m_wake.signal(); }
    QJsonObject snapshot() const override;
    OptionalText lastError() const override { return m_lastError; }
    OptionalTime updatedAt() const override;

    // The card with the flags given.
    QJsonObject snapshot(bool hasKey, bool clock24h) const;

    // Re-reads the places file when its modification time changed or it was never read.
    void refreshPlaces();

    const QList<HavenPlace> &places() const { return m_places; }
    const std::optional<QString> &placesError() const { return m_placesError; }
    bool connected() const { return m_connected; }
    qint64 messages() const { return m_messages; }
    const QDateTime &lastMessage() const { return m_lastMessage; }
    const HavenShip::Table &ships() const { return m_ships; }
    // The pause the loop took after its last connection, in seconds.
    double lastPause() const { return m_lastPause; }
    bool isConnecting() const { return m_once.has_value(); }

    // The subscription for `places`: the key, their boxes (area, then approach) as
    // [[south, west], [north, east]], and the two message types.
    static QByteArray subscription(const QString &key, const QList<HavenPlace> &places);
    static int boxCount(const QList<HavenPlace> &places);
    // The stream's address by the user defaults.
    static QUrl standardEndpoint();

Q_SIGNALS:
    // A batch of `records` was taken in (tests watch the pace).
    void batchTaken(int records);

private:
    QCoro::Task<> loop(CancelToken cancel);
    QCoro::Task<> run(QString key, QList<HavenPlace> places, std::function<bool()> stillWanted);
    QCoro::Task<> watchdog(Once once, std::function<bool()> stillWanted, CancelToken cancel);
    void deliver(quint64 generation, const QList<HavenAIS> &batch);
    void streamEnded(quint64 generation, const HavenStream::End &end);
    void report(const QString &failure, int closeCode, const QString &closeReason);
    void setConnected(bool connected);
    void setLastError(const std::optional<QString> &error);
    QString key() const;
    bool wanted() const;

    FeedContext m_context;
    Seams m_seams;
    QThread *m_thread;
    HavenStream *m_stream; // lives on m_thread
    WakeSignal m_wake;
    LoopHandle m_loop;

    QList<HavenPlace> m_places;
    std::optional<QString> m_placesError;
    std::optional<QDateTime> m_placesStamp;
    bool m_placesRead = false;

    bool m_connected = false;
    std::optional<QString> m_lastError;
    qint64 m_messages = 0;
    QDateTime m_lastMessage;   // wall clock, for the card and the pane
    qint64 m_lastHeardMs = 0;  // boot clock, for the silence watch
    bool m_aborted = false;
    HavenShip::Table m_ships;

    quint64 m_generation = 0;
    std::optional<Once> m_once; // the running connection's
    int m_boxes = 0;
    double m_lastPause = 0;
};
