/*
 * Keeps the answers the data road publishes and the bar's fetch times, and prebuilds the home
 * glance so that a request only splices in the CPU line and the time. The board is swapped
 * atomically as a shared pointer. Fetch stamps sit under their own mutex. recordHit merges owner
 * wake-ups through an atomic flag that fetchesTaken clears.
 */
#include "hub/PageAnswers.h"

#include "foundation/Timing.h"

#include <QJsonDocument>
#include <QMetaObject>

namespace {
const QString kGlanceMonitor = QStringLiteral("monitor");

// `{"key":value}` without its braces: the member as it stands inside its object.
QByteArray glanceMember(const QString &key, const QJsonValue &value)
{
    // Compact output of a one-member object, e.g. {"a":1}. mid(1, size - 2) strips the braces to
    // leave "a":1.
    const QByteArray whole = QJsonDocument(QJsonObject{{key, value}}).toJson(QJsonDocument::Compact);
    return whole.mid(1, whole.size() - 2);
}
} // namespace

PageAnswers::Glance PageAnswers::Glance::of(const QJsonObject &object)
{
    // Written as one compact document would be: members in key order, "apps" and "at"
    // before everything else the glance holds.
    Glance glance;
    // QJsonObject iterates in key order, so before and after each end up sorted.
    const QJsonObject apps = object.value(QLatin1String("apps")).toObject();
    for (auto entry = apps.constBegin(); entry != apps.constEnd(); ++entry) {
        if (entry.key() == kGlanceMonitor)
            continue; // the request's own line takes its place
        // Plain string order, e.g. "clock" goes before "monitor" and "weather" after it.
        QByteArray &side = entry.key() < kGlanceMonitor ? glance.before : glance.after;
        if (!side.isEmpty())
            side += ',';
        side += glanceMember(entry.key(), entry.value());
    }
    for (auto entry = object.constBegin(); entry != object.constEnd(); ++entry) {
        // Every other top-level member goes into the tail with a leading comma, so keys that sort
        // before "at" still land after it.
        if (entry.key() != QLatin1String("apps") && entry.key() != QLatin1String("at"))
            glance.tail += ',' + glanceMember(entry.key(), entry.value());
    }
    // Closes the outer object.
    glance.tail += '}';
    return glance;
}

QByteArray PageAnswers::Glance::body(std::optional<qint64> cpu, qint64 at) const
{
    QByteArray out;
    // The 64 spare bytes cover the fixed text, the monitor line and the time.
    out.reserve(before.size() + after.size() + tail.size() + 64);
    out += "{\"apps\":{";
    out += before;
    if (cpu) {
        if (!before.isEmpty())
            out += ',';
        out += "\"monitor\":{\"line\":\"CPU " + QByteArray::number(*cpu) + "%\"}";
    }
    if (!after.isEmpty()) {
        // Commas go only between parts that exist. With no cpu and an empty before, after follows
        // the brace directly.
        if (cpu || !before.isEmpty())
            out += ',';
        out += after;
    }
    out += "},\"at\":";
    out += QByteArray::number(at);
    out += tail;
    return out;
}

// Starts as an empty board rather than null, so readers can dereference it before the first
// publish.
PageAnswers::PageAnswers()
    : m_board(std::make_shared<const Board>())
{
}

PageAnswers::~PageAnswers() = default;

void PageAnswers::stampHit(const QString &page)
{
    QMutexLocker locker(&m_hitsLock);
    m_hits.insert(page, Timing::monotonicMs());
}

void PageAnswers::recordHit(const QString &page)
{
    stampHit(page);
    // exchange returns the old flag. Only the caller that turns it from false to true posts. The
    // stamp comes first, so a merged call still sees the new time.
    if (m_fetchQueued.exchange(true, std::memory_order_acq_rel))
        return; // the call queued before covers this fetch too
    // Holding the owner lock while posting keeps attach from swapping the owner or callback
    // meanwhile.
    QMutexLocker locker(&m_ownerLock);
    if (m_owner)
        QMetaObject::invokeMethod(m_owner.data(), m_onFetch, Qt::QueuedConnection);
}

std::optional<qint64> PageAnswers::lastHitMs(const QString &page) const
{
    QMutexLocker locker(&m_hitsLock);
    const auto found = m_hits.constFind(page);
    return found == m_hits.constEnd() ? std::nullopt : std::optional<qint64>(*found);
}

QHash<QString, qint64> PageAnswers::hits() const
{
    QMutexLocker locker(&m_hitsLock);
    return m_hits;
}

bool PageAnswers::fetchedWithin(const QString &page, double seconds, bool onHome) const
{
    const qint64 now = Timing::monotonicMs();
    // Ages are in seconds with a fraction, e.g. a stamp 119500 ms old against 120 s is within.
    const auto within = [&](const std::optional<qint64> &stamp) { return stamp && double(now - *stamp) / 1000.0 < seconds; };
    return within(lastHitMs(page)) || (onHome && within(lastHitMs(QStringLiteral("home"))));
}

void PageAnswers::attach(QObject *owner, std::function<void()> onFetch)
{
    QMutexLocker locker(&m_ownerLock);
    m_owner = owner;
    // A detached owner keeps no callback.
    m_onFetch = owner ? std::move(onFetch) : std::function<void()>();
    if (!owner)
        publish(std::make_shared<const Board>());
}
