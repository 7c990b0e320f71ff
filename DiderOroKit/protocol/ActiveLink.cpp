#include "protocol/ActiveLink.h"

#include "foundation/BarIoThread.h"

ActiveLink::ActiveLink(BarIoThread &io, QObject *parent)
    : QObject(parent)
    , m_io(io)
{
}

ActiveLink::~ActiveLink()
{
    stop();
}

void ActiveLink::start(QString ip, QString token, std::optional<QString> certPin, quint16 port, DiveVezLink::PushHandler handler)
{
    stop();
    m_link = new DiveVezLink(std::move(ip), std::move(token), std::move(certPin), port);
    m_link->moveToThread(m_io.thread());
    connect(m_link, &DiveVezLink::stateChanged, this, &ActiveLink::onReport, Qt::QueuedConnection);
    m_generation = m_link->generation();
    m_link->start({}, std::move(handler));
}

void ActiveLink::stop()
{
    if (!m_link)
        return;
    DiveVezLink *retired = std::exchange(m_link, nullptr);
    m_generation = 0;
    retired->stop();
    // Queued behind the stop on the link's thread; the link's loops end without it.
    m_io.post([retired] { delete retired; });
    show(DiveVezLink::State::stopped());
}

qint64 ActiveLink::pushesHandled() const
{
    return m_link ? m_link->pushesHandled() : 0;
}

void ActiveLink::onReport(const DiveVezLink::State &state, quint64 generation)
{
    if (generation == 0 || generation != m_generation)
        return; // a retired link's late report
    show(state);
}

void ActiveLink::show(const DiveVezLink::State &state)
{
    if (state == m_state)
        return;
    m_state = state;
    Q_EMIT stateChanged(m_state);
}
