#pragma once

#include <QImage>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QIODevice;
class QNetworkAccessManager;

// Fetches app and card pictures over http and https for the whole process: one request per
// address at a time, an address that failed is not asked again, answers are capped in size
// and bounded in time as a whole, and decoded on a worker thread. Lives on the main thread.
class IconFetcher : public QObject
{
    Q_OBJECT
public:
    // A picture is far smaller; a body beyond this is dropped unread.
    static constexpr qint64 maxBodyBytes = 4 * 1024 * 1024;
    // Pictures are drawn at most a few dozen pixels wide: larger ones are scaled down once.
    static constexpr int maxSide = 256;
    // A picture claiming more pixels than this is not decoded at all.
    static constexpr qint64 maxSourcePixels = 8192LL * 8192LL;
    static constexpr double timeoutSeconds = 60;
    static constexpr int maxRedirects = 5;

    static IconFetcher &shared();

    explicit IconFetcher(QObject *parent = nullptr);
    ~IconFetcher() override;

    // Whether `url` is an address this fetcher asks (http or https with a host).
    static bool isFetchable(const QUrl &url);
    // Starts fetching `url` unless it is being fetched or failed before; finished() follows.
    void fetch(const QUrl &url);
    bool hasFailed(const QUrl &url) const { return m_failed.contains(url); }
    int requestsStarted() const { return m_started; }

    // Decodes a picture with the size rules above; null when it is no picture or too large.
    static QImage decode(QIODevice *device);

Q_SIGNALS:
    // `image` is null when the fetch failed; a picture is in IconCache before this is sent.
    void finished(const QUrl &url, const QImage &image);

private:
    QCoro::Task<> download(QUrl url);
    void complete(const QUrl &url, const QImage &image);

    QNetworkAccessManager *m_network;
    QThreadPool m_decoders;
    QSet<QUrl> m_inFlight;
    QSet<QUrl> m_failed;
    int m_started = 0;
};
