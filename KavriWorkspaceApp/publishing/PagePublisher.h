#pragma once

// The application's own launcher page on the bar: its cover, publishing it, the bar's pages
// and switching between them, and the hourly cover refresh.
//
// Model members held here: divevezPages, pageProgress, coverRefreshTask,
// lastPagePublishedAt, lastCoverRefreshAt, currentPageId.

#include "core/StateTypes.h"
#include "foundation/CancelToken.h"
#include "foundation/StepProgress.h"
#include "protocol/DiveVezSession.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

class AppSettings;
struct AreaContext;

class PagePublisher : public QObject
{
    Q_OBJECT
public:
    using PageList = QList<DiveVezSession::PageInfo>;

    // The ids of the two pages the application keeps on the bar.
    static inline const QString defaultPageId = QStringLiteral("default");
    static inline const QString quillmorPageId = QStringLiteral("quillmor.page");

    Q_PROPERTY(PageList divevezPages READ divevezPages NOTIFY divevezPagesChanged)
    Q_PROPERTY(StepProgress pageProgress READ pageProgress NOTIFY pageProgressChanged)
    Q_PROPERTY(OptionalTime lastPagePublishedAt READ lastPagePublishedAt NOTIFY lastPagePublishedAtChanged)
    Q_PROPERTY(OptionalTime lastCoverRefreshAt READ lastCoverRefreshAt NOTIFY lastCoverRefreshAtChanged)
    Q_PROPERTY(OptionalText currentPageId READ currentPageId NOTIFY currentPageIdChanged)

    explicit PagePublisher(const AreaContext &context, QObject *parent = nullptr);
    ~PagePublisher() override;

    // ---- State

    const PageList &divevezPages() const { return m_divevezPages; }
    const StepProgress &pageProgress() const { return m_pageProgress; }
    const OptionalTime &lastPagePublishedAt() const { return m_lastPagePublishedAt; }
    const OptionalTime &lastCoverRefreshAt() const { return m_lastCoverRefreshAt; }
    const OptionalText &currentPageId() const { return m_currentPageId; }

    void setDivevezPages(const PageList &value);
    void setPageProgress(const StepProgress &value);
    void setLastPagePublishedAt(const OptionalTime &value);
    void setLastCoverRefreshAt(const OptionalTime &value);
    void setCurrentPageId(const OptionalText &value);

    // ---- Operations

    void startDailyCoverRefresh(AppSettings *settings);
    void publishQuillmorPage(AppSettings *settings);
    // Once the link is up: shows the Quillmor page when it was published.
    void showQuillmorPageIfPublished();
    // Pages on the bar made elsewhere: all but the standard page and the Quillmor page.
    PageList foreignPages() const;
    // Asks the bar to show a page and reports the outcome.
    QCoro::Task<> switchPage(DiveVezSession session, QString pageId);
    // Switches the selected bar to a page; nothing without a selected bar or its token.
    void switchSelectedBarTo(const QString &pageId);
    // Ends the cover refresh.
    void stop();

Q_SIGNALS:
    void divevezPagesChanged();
    void pageProgressChanged();
    void lastPagePublishedAtChanged();
    void lastCoverRefreshAtChanged();
    void currentPageIdChanged();

private:
    const AreaContext &m_context;
    LoopHandle m_coverRefreshTask;

    PageList m_divevezPages;
    StepProgress m_pageProgress;
    OptionalTime m_lastPagePublishedAt;
    OptionalTime m_lastCoverRefreshAt;
    OptionalText m_currentPageId;
};
