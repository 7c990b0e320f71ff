#include "feeds/cask/CaskBottleEditor.h"

#include "feeds/FeedDays.h"
#include "feeds/cask/CaskFeed.h"
#include "foundation/CancelToken.h"
#include "foundation/Timing.h"

#include <QUuid>

CaskBottleEditor::CaskBottleEditor(CaskFeed *feed, std::optional<CaskBottle> bottle, QObject *parent)
    : QObject(parent)
    , m_feed(feed)
    , m_isNew(!bottle)
    , m_bottle(bottle.value_or(CaskBottle{QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), {}, {}, 1, std::nullopt, std::nullopt}))
{
    const std::optional<QDateTime> bought = m_bottle.bought ? FeedDays::day(*m_bottle.bought) : std::nullopt;
    m_hasDate = bought.has_value();
    m_date = bought ? bought->date() : Timing::now().toLocalTime().date();
}

void CaskBottleEditor::setQuery(const QString &query)
{
    m_query = query;
    Q_EMIT changed();
}

void CaskBottleEditor::setWhiskyId(const QString &whiskyId)
{
    m_bottle.whiskyId = whiskyId;
    Q_EMIT changed();
}

void CaskBottleEditor::setName(const QString &name)
{
    m_bottle.name = name;
    Q_EMIT changed();
}

void CaskBottleEditor::setQuantity(qint64 quantity)
{
    m_bottle.quantity = std::clamp<qint64>(quantity, 1, maxQuantity);
    Q_EMIT changed();
}

void CaskBottleEditor::setPrice(std::optional<double> price)
{
    m_bottle.price = price;
    Q_EMIT changed();
}

void CaskBottleEditor::setHasDate(bool on)
{
    m_hasDate = on;
    Q_EMIT changed();
}

void CaskBottleEditor::setDate(const QDate &date)
{
    // No day after today.
    const QDate today = Timing::now().toLocalTime().date();
    m_date = date.isValid() && date <= today ? date : today;
    Q_EMIT changed();
}

QString CaskBottleEditor::title() const
{
    return m_isNew ? QStringLiteral("Add a bottle") : QStringLiteral("Edit ") + m_bottle.name;
}

QString CaskBottleEditor::searchTitle() const
{
    return WhiskyStats::whiskyID(m_query) ? QStringLiteral("Look up (1 credit)") : QStringLiteral("Search (1 credit)");
}

bool CaskBottleEditor::canSearch() const
{
    return !m_searching && !WhiskyStats::trimSpaces(m_query).isEmpty();
}

void CaskBottleEditor::search()
{
    const QString text = WhiskyStats::trimSpaces(m_query);
    if (text.isEmpty() || m_searching)
        return;
    const std::optional<QString> id = WhiskyStats::whiskyID(text);
    m_searching = true;
    m_searchNote.reset();
    Q_EMIT changed();
    run(id.value_or(text), id);
}

QCoro::Task<> CaskBottleEditor::run(QString text, std::optional<QString> id)
{
    const QPointer<CaskBottleEditor> self(this);
    std::optional<QList<WhiskyStats::Hit>> found;
    std::optional<QString> failure;
    try {
        if (!m_feed)
            throw CancelledError();
        auto asking = m_feed->search(text);
        found = co_await std::move(asking);
    } catch (const WhiskyStats::Failure &error) {
        failure = error.sentence();
    } catch (const CancelledError &) {
        failure = QString();
    }
    if (!self)
        co_return;
    m_hits.clear();
    if (found) {
        const auto exact = id ? std::find_if(found->cbegin(), found->cend(), [&id](const WhiskyStats::Hit &hit) { return hit.whiskyId == *id; })
                              : found->cend();
        if (exact != found->cend()) {
            m_hits = {*exact};
            pick(*exact);
        } else {
            m_hits = *found;
        }
        if (m_hits.isEmpty())
            m_searchNote = id ? QStringLiteral("Whiskystats does not know ") + *id + QLatin1Char('.')
                              : QStringLiteral("Nothing found. Try fewer words: distillery and age or edition.");
    } else if (failure && !failure->isEmpty()) {
        m_searchNote = *failure;
    }
    m_searching = false;
    Q_EMIT changed();
}

void CaskBottleEditor::pick(const WhiskyStats::Hit &hit)
{
    m_bottle.whiskyId = hit.whiskyId;
    m_bottle.name = barName(hit.name);
    Q_EMIT changed();
}

int CaskBottleEditor::addCredits() const
{
    const bool lots = !m_feed || m_feed->cache().lotsOn();
    return lots ? CaskFeed::pricingCredits + CaskFeed::lotsCredits : CaskFeed::pricingCredits;
}

bool CaskBottleEditor::canSave() const
{
    return WhiskyStats::whiskyID(m_bottle.whiskyId) && !WhiskyStats::trimSpaces(m_bottle.name).isEmpty();
}

CaskBottle CaskBottleEditor::finished() const
{
    CaskBottle out = m_bottle;
    if (const std::optional<QString> id = WhiskyStats::whiskyID(out.whiskyId))
        out.whiskyId = *id;
    out.name = WhiskyStats::trimSpaces(out.name);
    if (out.price && !(*out.price > 0))
        out.price.reset();
    out.bought = m_hasDate ? std::optional<QString>(m_date.toString(QStringLiteral("yyyy-MM-dd"))) : std::nullopt;
    return out;
}

QString CaskBottleEditor::barName(const QString &name)
{
    QString out = name;
    for (const QLatin1String kind : {QLatin1String(" Single Malt Scotch Whisky"), QLatin1String(" Blended Malt Scotch Whisky"),
                                     QLatin1String(" Single Malt Whisky"), QLatin1String(" (700ml)")})
        out.remove(kind, Qt::CaseInsensitive);
    out.replace(QLatin1String("-year-old"), QLatin1String(" years"), Qt::CaseInsensitive);
    return WhiskyStats::trimSpaces(out);
}
