#include "publishing/PagePublisher.h"

#include "core/AreaContext.h"
#include "core/Published.h"
#include "core/PushRouter.h"

PagePublisher::PagePublisher(const AreaContext &context, Neighbours neighbours, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_neighbours(std::move(neighbours))
{
    // The bar's knob and keys switch between the standard page and ours.
    if (m_context.pushes) {
        m_context.pushes->registerCommand(QStringLiteral("page.default"), [this](const QJsonObject &) { switchSelectedBarTo(defaultPageId); });
        m_context.pushes->registerCommand(QStringLiteral("page.quillmor"), [this](const QJsonObject &) { switchSelectedBarTo(quillmorPageId); });
    }
}

PagePublisher::~PagePublisher() = default;

// A page list is what the bar answered: from then on the pages are read.
void PagePublisher::setDivevezPages(const PageList &value)
{
    Published::assign(this, m_divevezPages, value, &PagePublisher::divevezPagesChanged);
    setPagesRead(true);
}

void PagePublisher::setPagesRead(bool value) { Published::assign(this, m_pagesRead, value, &PagePublisher::pagesReadChanged); }
void PagePublisher::setPageProgress(const StepProgress &value) { Published::assign(this, m_pageProgress, value, &PagePublisher::pageProgressChanged); }
void PagePublisher::setLastPagePublishedAt(const OptionalTime &value) { Published::assign(this, m_lastPagePublishedAt, value, &PagePublisher::lastPagePublishedAtChanged); }
void PagePublisher::setLastCoverRefreshAt(const OptionalTime &value) { Published::assign(this, m_lastCoverRefreshAt, value, &PagePublisher::lastCoverRefreshAtChanged); }
void PagePublisher::setCurrentPageId(const OptionalText &value) { Published::assign(this, m_currentPageId, value, &PagePublisher::currentPageIdChanged); }

void PagePublisher::changeProgress(const std::function<void(StepProgress &)> &change)
{
    StepProgress progress = m_pageProgress;
    change(progress);
    setPageProgress(progress);
}

QList<AttachedModule> PagePublisher::modules() const
{
    return m_neighbours.modules ? m_neighbours.modules() : QList<AttachedModule>();
}

PagePublisher::AppList PagePublisher::barApps() const
{
    return m_neighbours.barApps ? m_neighbours.barApps() : AppList();
}

void PagePublisher::stop()
{
    m_coverRefreshTask.cancel();
}
