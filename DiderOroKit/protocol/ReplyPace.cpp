#include "protocol/ReplyPace.h"

#include "foundation/Timing.h"

#include <QNetworkReply>
#include <QTimer>

#include <algorithm>
#include <cmath>

ReplyPace::ReplyPace(QNetworkReply *reply, double timeoutSeconds, std::function<void()> drain)
    : QObject(reply)
    , m_reply(reply)
    , m_stretch(new QTimer(this))
    , m_floor(qint64(std::ceil(double(lowSpeedBytesPerSecond) * std::max(0.0, timeoutSeconds))))
    , m_drain(std::move(drain))
{
    m_stretch->setInterval(std::max(1, Timing::msecs(timeoutSeconds)));
    connect(m_stretch, &QTimer::timeout, this, &ReplyPace::judge);
    // Waiting for the head is the time-out's business; the pace counts from the head on,
    // afresh for each answer a redirect brings.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        m_paced = 0;
        m_stretch->start();
    });
}

void ReplyPace::judge()
{
    if (m_drain)
        m_drain();
    if (m_paced < m_floor && !m_reply->isFinished()) {
        m_slow = true;
        m_stretch->stop();
        m_reply->abort();
    }
    m_paced = 0;
}
