#pragma once

#include "feeds/PageLoop.h"
#include "protocol/DiveVezSession.h"

#include <QDateTime>
#include <QObject>

#include <optional>

struct AreaContext;

// Reads the sense cube's temperature, humidity and light while its page is shown: at once
// when started, then 5 seconds after each reading ends. Without a selected bar or its key
// nothing is read and it looks again 5 seconds later. A reading under way when the loop is
// stopped is still stored. Main thread.
class SenseReader : public QObject
{
    Q_OBJECT
public:
    using Reading = DiveVezSession::SenseReading;

    static constexpr double intervalSeconds = 5;

    explicit SenseReader(const AreaContext &context, QObject *parent = nullptr);
    ~SenseReader() override;

    const std::optional<Reading> &reading() const { return m_reading; }
    const std::optional<QDateTime> &updated() const { return m_updated; }
    bool busy() const { return m_busy; }
    bool isRunning() const { return m_loop.isRunning(); }
    const QString &serial() const { return m_serial; }

    // Replaces the running loop by one for the cube with `serial`, with a reading at once.
    void start(const QString &serial);
    void stop();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> readOnce();

    const AreaContext &m_context;
    PageLoop m_loop;
    QString m_serial;
    std::optional<Reading> m_reading;
    std::optional<QDateTime> m_updated;
    bool m_busy = false;
};
