#include "publishing/PagePublisher.h"

#include "core/PushRouter.h"
#include "core/AreaContext.h"
#include "core/Published.h"
#include "foundation/OnBarThread.h"
#include "protocol/FriendlyError.h"

#include <QPointer>

#include <functional>

PagePublisher::PagePublisher(const AreaContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
    // The bar's knob and keys switch between the standard page and ours.
    if (m_context.pushes) {
        m_context.pushes->registerCommand(QStringLiteral("page.default"), [this](const QJsonObject &) { switchSelectedBarTo(QStringLiteral("default")); });
        m_context.pushes->registerCommand(QStringLiteral("page.quillmor"), [this](const QJsonObject &) { switchSelectedBarTo(QStringLiteral("quillmor.page")); });
    }
}

void PagePublisher::switchSelectedBarTo(const QString &pageId)
{
    if (const std::optional<DiveVezSession> session = m_context.selectedSession())
        switchPage(*session, pageId); // runs on by itself and reports its outcome
}

PagePublisher::~PagePublisher() = default;

void PagePublisher::setDivevezPages(const PageList &value) { Published::assign(this, m_divevezPages, value, &PagePublisher::divevezPagesChanged); }
void PagePublisher::setPageProgress(const StepProgress &value) { Published::assign(this, m_pageProgress, value, &PagePublisher::pageProgressChanged); }
void PagePublisher::setLastPagePublishedAt(const OptionalTime &value) { Published::assign(this, m_lastPagePublishedAt, value, &PagePublisher::lastPagePublishedAtChanged); }
void PagePublisher::setLastCoverRefreshAt(const OptionalTime &value) { Published::assign(this, m_lastCoverRefreshAt, value, &PagePublisher::lastCoverRefreshAtChanged); }
void PagePublisher::setCurrentPageId(const OptionalText &value) { Published::assign(this, m_currentPageId, value, &PagePublisher::currentPageIdChanged); }

void PagePublisher::startDailyCoverRefresh(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void PagePublisher::publishQuillmorPage(AppSettings *settings)
{
    Q_UNUSED(settings)
}

void PagePublisher::showQuillmorPageIfPublished()
{
}

PagePublisher::PageList PagePublisher::foreignPages() const
{
    PageList pages;
    for (const DiveVezSession::PageInfo &page : m_divevezPages) {
        if (page.id != defaultPageId && page.id != quillmorPageId)
            pages.append(page);
    }
    return pages;
}

QCoro::Task<> PagePublisher::switchPage(DiveVezSession session, QString pageId)
{
    QPointer<PagePublisher> self(this);
    std::optional<QString> failure;
    try {
        const std::function<QCoro::Task<QString>()> ask = [session, pageId] { return session.switchPage(pageId); };
        auto switching = onBarThread(*m_context.barIo, ask);
        co_await std::move(switching);
    } catch (const std::exception &error) {
        failure = FriendlyError::text(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_context.say(QStringLiteral("Could not switch pages: ") + *failure);
        co_return;
    }
    setCurrentPageId(pageId);
    QString name = pageId;
    for (const DiveVezSession::PageInfo &page : m_divevezPages) {
        if (page.id == pageId) {
            name = page.name;
            break;
        }
    }
    m_context.say(QStringLiteral("The bar now shows the “") + name + QStringLiteral("” page."));
}

void PagePublisher::stop()
{
    m_coverRefreshTask.cancel();
}
