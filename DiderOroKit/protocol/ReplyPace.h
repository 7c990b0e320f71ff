#pragma once

#include <QObject>
#include <QtGlobal>

#include <functional>

class QNetworkReply;
class QTimer;

// The pace an outside answer must keep. Qt's transfer time-out ends a silence; this ends a
// trickle: from the answer's head on, every stretch of the time-out must bring
// lowSpeedBytesPerSecond on average, or the reply is aborted and tooSlow() holds. A good
// answer on a slow link is read to its end however long it takes; one that sends a byte
// now and then to hold the caller ends within about twice the time-out.
//
// Lives on the reply's thread as the reply's child, so it goes with the reply.
class ReplyPace : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 lowSpeedBytesPerSecond = 1024;

    // `drain` reads whatever waits unread (and reports it through taken()) before a stretch is
    // judged, so bytes that came in time are not missed when the reader was busy.
    ReplyPace(QNetworkReply *reply, double timeoutSeconds, std::function<void()> drain);

    // Bytes of the body the reader took.
    void taken(qint64 bytes) { m_paced += bytes; }
    // The reply was aborted for keeping too slow a pace.
    bool tooSlow() const { return m_slow; }

private:
    void judge();

    QNetworkReply *m_reply;
    QTimer *m_stretch;
    qint64 m_floor;
    std::function<void()> m_drain;
    qint64 m_paced = 0;
    bool m_slow = false;
};
