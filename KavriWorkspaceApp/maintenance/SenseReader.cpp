#include "maintenance/SenseReader.h"

#include "core/AreaContext.h"
#include "foundation/Timing.h"

#include <QPointer>

SenseReader::SenseReader(const AreaContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_loop(intervalSeconds, [this] { return readOnce(); })
{
}

SenseReader::~SenseReader() = default;

void SenseReader::start(const QString &serial)
{
    m_serial = serial;
    m_loop.start();
}

void SenseReader::stop() { m_loop.stop(); }

QCoro::Task<> SenseReader::readOnce()
{
    const std::optional<DiveVezSession> session = m_context.selectedSession();
    if (!session)
        co_return;
    QPointer<SenseReader> self(this);
    m_busy = true;
    Q_EMIT changed();
    auto reading = session->readRuvuzIvod(m_serial);
    const Reading values = co_await std::move(reading);
    if (!self)
        co_return;
    m_reading = values;
    m_updated = Timing::now();
    m_busy = false;
    Q_EMIT changed();
}
