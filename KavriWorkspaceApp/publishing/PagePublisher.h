#pragma once

// The application's own launcher page on the bar: its cover and button icons, publishing it,
// the card catalogue, the knob and key bindings, the bar's pages and switching between them,
// and the hourly cover refresh. One source file per topic: PagePublisher.cpp (state),
// PagePublisherPages.cpp (the run, reading and switching, the cover loop),
// PagePublisherAssets.cpp (pictures and the small values the pages take from this computer),
// PagePublisherCards.cpp (cards and bindings).
//
// Model members held here: divevezPages, pageProgress, coverRefreshTask,
// lastPagePublishedAt, lastCoverRefreshAt, currentPageId; coreCard, appCards,
// moduleBindings, foreignPages, publishQuillmorPage, refreshPages, switchPage,
// showQuillmorPageIfPublished, startDailyCoverRefresh, refreshQuillmorCover,
// renderPageCover, symbolTilePNG, uploadButtonIcons, resolveCoordinates, worldTimeOffset.

#include "core/AppSettings.h"
#include "core/StateTypes.h"
#include "core/WorkHold.h"
#include "core/shared/OpenMeteo.h"
#include "core/shared/WeatherPlace.h"
#include "foundation/CancelToken.h"
#include "foundation/StepProgress.h"
#include "foundation/Timing.h"
#include "protocol/AttachedModule.h"
#include "protocol/DiveVezSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

struct AreaContext;

class PagePublisher : public QObject
{
    Q_OBJECT
public:
    using PageList = QList<DiveVezSession::PageInfo>;
    using AppList = QList<DiveVezSession::AppInfo>;
    using CoreCard = AppSettings::CoreCard;

    // What the area reads of the model and of the weather; the model fills these in.
    struct Neighbours {
        std::function<QList<AttachedModule>()> modules;
        std::function<AppList()> barApps;
        std::function<void(const AppList &)> setBarApps;
        std::function<QCoro::Task<WeatherPlace>(AppSettings *)> resolveLocation;
        // The weather now at the place of the settings; throws when there is none.
        std::function<QCoro::Task<OpenMeteo::Now>(AppSettings *, bool metric)> currentWeather;
    };

    // The weather widgets' place as text.
    struct Coordinates {
        QString lat;
        QString lon;
        QString place;
        friend bool operator==(const Coordinates &, const Coordinates &) = default;
    };

    // The ids of the two pages the application keeps on the bar.
    static inline const QString defaultPageId = QStringLiteral("default");
    static inline const QString quillmorPageId = QStringLiteral("quillmor.page");
    // The run's failure sentence leads with this.
    static inline const QString publishFailedText = QStringLiteral("Publishing the page did not complete: ");
    // The cover's side and the button tiles' side, in pixels.
    static constexpr int coverSide = 480;
    static constexpr int tileSide = 256;
    // The hourly cover refresh sleeps this long between passes.
    static constexpr double coverRefreshSeconds = 3600;
    // The pause between the two switches that make the bar redraw a page it already shows.
    static constexpr double reshowPauseSeconds = 0.4;
    // An app's icon address longer than this is not fetched.
    static constexpr int maxIconUrlChars = 2048;

    Q_PROPERTY(PageList divevezPages READ divevezPages NOTIFY divevezPagesChanged)
    // The bar answered the last page query. Until it has, and after one went unanswered,
    // divevezPages says nothing about the pages a publish would remove.
    Q_PROPERTY(bool pagesRead READ pagesRead NOTIFY pagesReadChanged)
    Q_PROPERTY(StepProgress pageProgress READ pageProgress NOTIFY pageProgressChanged)
    Q_PROPERTY(OptionalTime lastPagePublishedAt READ lastPagePublishedAt NOTIFY lastPagePublishedAtChanged)
    Q_PROPERTY(OptionalTime lastCoverRefreshAt READ lastCoverRefreshAt NOTIFY lastCoverRefreshAtChanged)
    Q_PROPERTY(OptionalText currentPageId READ currentPageId NOTIFY currentPageIdChanged)

    PagePublisher(const AreaContext &context, Neighbours neighbours, QObject *parent = nullptr);
    ~PagePublisher() override;

    // ---- State

    const PageList &divevezPages() const { return m_divevezPages; }
    bool pagesRead() const { return m_pagesRead; }
    const StepProgress &pageProgress() const { return m_pageProgress; }
    const OptionalTime &lastPagePublishedAt() const { return m_lastPagePublishedAt; }
    const OptionalTime &lastCoverRefreshAt() const { return m_lastCoverRefreshAt; }
    const OptionalText &currentPageId() const { return m_currentPageId; }

    // Also marks the pages read.
    void setDivevezPages(const PageList &value);
    void setLastPagePublishedAt(const OptionalTime &value);
    void setLastCoverRefreshAt(const OptionalTime &value);
    void setCurrentPageId(const OptionalText &value);

    // ---- Pages (PagePublisherPages.cpp)

    // Writes the standard page and the Quillmor page to the selected bar and shows ours.
    // Returns at once; the run shows in pageProgress and through say. Nothing happens while
    // the model is busy.
    void publishQuillmorPage();
    // The failure of the run's step `stepId` in the user's words: what was not done, then
    // why. An upload that reached no one names the bar's upload port, since the bar may well
    // be linked on its control port while its launcher takes no uploads.
    static QString failureText(const QString &stepId, const std::exception &error, quint16 uploadPort);
    // Pages on the bar made elsewhere: all but the standard page and the Quillmor page.
    // Empty also while the pages are not read: ask pagesRead() before trusting it.
    PageList foreignPages() const;
    // Reads the selected bar's pages and apps.
    void refreshPages();
    // Once the link is up: shows the Quillmor page when the bar has it.
    void showQuillmorPageIfPublished();
    // The hourly cover refresh, while the page is published; a second call restarts it.
    void startDailyCoverRefresh();
    bool coverRefreshRunning() const { return m_coverRefreshTask.isRunning(); }
    // Draws the cover again and uploads it to the selected bar.
    void refreshQuillmorCover();
    // Asks the bar to show a page and reports the outcome.
    QCoro::Task<> switchPage(DiveVezSession session, QString pageId);
    // Switches the selected bar to a page; nothing without a selected bar or its token.
    void switchSelectedBarTo(const QString &pageId);
    // Ends the cover refresh.
    void stop();

    // ---- Pictures and values from this computer (PagePublisherAssets.cpp)

    // The 480 × 480 cover: the weather card with the weather when there is any; none when
    // it cannot be drawn.
    QCoro::Task<std::optional<QByteArray>> renderPageCover();
    // A button icon: the symbol in white on the rounded tile; an unknown symbol leaves the
    // tile's background alone.
    static std::optional<QByteArray> symbolTilePNG(const QString &symbol, int size);
    // Draws and uploads btn-next.png, then btn-music.png; throws the first upload's error.
    QCoro::Task<> uploadButtonIcons(DiveVezSession session);
    // The weather widgets' place; none when no place can be found.
    QCoro::Task<std::optional<Coordinates>> resolveCoordinates();
    static QString coordinateText(double degrees);
    // "GMT+5:45" for a zone at that offset at `at`.
    static QString worldTimeOffset(const QTimeZone &zone, const QDateTime &at = Timing::now());
    // The standard page's picture on the vendor's content server; empty while unknown.
    static QString standardPageIcon();

    // ---- Cards and bindings (PagePublisherCards.cpp)

    // The card of a card id: a built-in card, an app card ("APP:" + package), or none.
    std::optional<CoreCard> coreCard(const QString &id) const;
    static std::optional<CoreCard> coreCard(const QString &id, const AppList &apps);
    // The cards of the bar's apps that may stand on a launcher page, in the bar's order.
    QList<CoreCard> appCards() const;
    static QList<CoreCard> appCards(const AppList &apps);
    // The knob, sense cube and key bindings for the modules attached now.
    QJsonArray moduleBindings() const;
    static QJsonArray moduleBindings(const QList<AttachedModule> &modules);
    // The first app of `apps` with this package; null when the bar does not list it.
    static const DiveVezSession::AppInfo *appWithPackage(const AppList &apps, const QString &package);
    // An app's icon address that may be fetched: http or https with a host, strictly
    // parsed, at most maxIconUrlChars; none otherwise.
    static std::optional<QUrl> appIconUrl(const std::optional<QString> &iconUrl);

    QList<AttachedModule> modules() const;
    AppList barApps() const;

Q_SIGNALS:
    void divevezPagesChanged();
    void pagesReadChanged();
    void pageProgressChanged();
    void lastPagePublishedAtChanged();
    void lastCoverRefreshAtChanged();
    void currentPageIdChanged();

private:
    friend struct PagePublisherTestAccess; // tests/support: sets the area's own members

    void setPageProgress(const StepProgress &value);
    void setPagesRead(bool value);

    // A publish run: the clock picture, the button icons, the two pages, then showing ours.
    QCoro::Task<> runPublish(QPointer<AppSettings> settings, DiveVezSession session, WorkHold hold);
    // What a run carries from step to step.
    struct PublishRun {
        QPointer<AppSettings> settings;
        DiveVezSession session;
        std::optional<Coordinates> coordinates; // where the weather is for
        int widgetCount = 0;                    // the cards of our page
    };
    // The run's steps after the picture is drawn, in order. Each answers false when the run
    // is to end (the publisher or the settings gone); the bar's failures throw.
    QCoro::Task<bool> publishSteps(PublishRun &run, QByteArray cover);
    QCoro::Task<bool> sendCoverPicture(PublishRun &run, QByteArray cover);
    QCoro::Task<bool> sendButtonIcons(PublishRun &run);
    QCoro::Task<bool> savePublishedPages(PublishRun &run);
    QCoro::Task<bool> showPublishedPage(PublishRun &run);
    // The run succeeded: the page is published, shown and said.
    void finishPublish(const PublishRun &run);
    QCoro::Task<> readPages(DiveVezSession session);
    QCoro::Task<> showAfterConnect(DiveVezSession session);
    QCoro::Task<> uploadCover(DiveVezSession session);
    QCoro::Task<> coverLoop(CancelToken cancel);
    // The run's common failure: the running step (or "pages") fails with the error's text.
    void failPublish(const QString &text);
    QString runningStepId() const;
    void changeProgress(const std::function<void(StepProgress &)> &change);
    // The sense cube's id for the sense cards; none without one.
    std::optional<QString> senseCubeId() const;

    const AreaContext &m_context;
    const Neighbours m_neighbours;
    LoopHandle m_coverRefreshTask;

    PageList m_divevezPages;
    bool m_pagesRead = false;
    StepProgress m_pageProgress;
    OptionalTime m_lastPagePublishedAt;
    OptionalTime m_lastCoverRefreshAt;
    OptionalText m_currentPageId;
};
