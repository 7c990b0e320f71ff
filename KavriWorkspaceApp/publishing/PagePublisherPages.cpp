// Publishing the two pages, reading the bar's pages and apps, switching, and the cover loop.
#include "publishing/PagePublisher.h"

#include "core/AreaContext.h"
#include "foundation/CancellableSleep.h"
#include "foundation/OnBarThread.h"
#include "foundation/WireLog.h"
#include "protocol/FriendlyError.h"
#include "protocol/HttpTransportError.h"
#include "publishing/PageRecords.h"

#include <QJsonObject>

namespace {

const QList<std::pair<QString, QString>> kPublishSteps{
    {QStringLiteral("cover"), QStringLiteral("Clock picture")},
    {QStringLiteral("icons"), QStringLiteral("Button icons")},
    {QStringLiteral("pages"), QStringLiteral("Pages written")},
    {QStringLiteral("show"), QStringLiteral("Showing the Quillmor page")},
};

QString publishedCardCount(int count)
{
    return QString::number(count) + QStringLiteral(" cards");
}

} // namespace

// ---- Publishing

void PagePublisher::publishQuillmorPage()
{
    AppSettings *settings = m_context.settings;
    const std::optional<DiveVezSession> session = m_context.selectedSession();
    if (!session || !settings) {
        changeProgress([](StepProgress &p) { p.failNow(QStringLiteral("Pair a DiveVez first.")); });
        return;
    }
    // Tested and taken in this one turn of the main thread: no second run can slip in.
    if (m_context.isWorking())
        return;
    WorkHold hold = m_context.holdWork();
    changeProgress([](StepProgress &p) { p.begin(kPublishSteps); });
    runPublish(settings, *session, std::move(hold));
}

QString PagePublisher::failureText(const QString &stepId, const std::exception &error, quint16 uploadPort)
{
    QString undone = QStringLiteral("the Quillmor page was not shown.");
    if (stepId == QLatin1String("cover"))
        undone = QStringLiteral("the clock picture was not sent.");
    else if (stepId == QLatin1String("icons"))
        undone = QStringLiteral("the button icons were not sent.");
    else if (stepId == QLatin1String("pages"))
        undone = QStringLiteral("the pages were not written.");
    QString why = FriendlyError::text(error);
    if (const auto *transport = dynamic_cast<const HttpTransportError *>(&error)) {
        const QString port = QString::number(uploadPort);
        switch (transport->code()) {
        case QNetworkReply::ConnectionRefusedError:
            why = QStringLiteral("The bar refused the connection on its upload port %1. Its launcher takes the uploads there: "
                                 "restart the bar if this stays so.").arg(port);
            break;
        case QNetworkReply::TimeoutError:
            why = QStringLiteral("The bar's upload port %1 did not answer in time. Is the bar on the same Wi-Fi?").arg(port);
            break;
        default:
            break;
        }
    }
    return undone + QLatin1Char(' ') + why;
}

QString PagePublisher::runningStepId() const
{
    for (const StepProgress::Step &step : m_pageProgress.steps) {
        if (step.state == StepProgress::State::running)
            return step.id;
    }
    return QStringLiteral("pages");
}

void PagePublisher::failPublish(const QString &text)
{
    changeProgress([id = runningStepId(), &text](StepProgress &p) { p.fail(id, text); });
    m_context.say(publishFailedText + text);
}

QCoro::Task<> PagePublisher::runPublish(QPointer<AppSettings> settings, DiveVezSession session, WorkHold hold)
{
    QPointer<PagePublisher> self(this);
    changeProgress([](StepProgress &p) { p.run(QStringLiteral("cover"), QString()); });
    auto drawing = renderPageCover();
    const std::optional<QByteArray> cover = co_await std::move(drawing);
    if (!self || !settings)
        co_return;
    if (!cover) {
        changeProgress([](StepProgress &p) { p.fail(QStringLiteral("cover"), QStringLiteral("Could not draw the clock picture.")); });
        co_return;
    }

    PublishRun run{settings, std::move(session), std::nullopt, 0};
    std::optional<QString> failure;
    bool goesOn = false;
    try {
        auto publishing = publishSteps(run, *cover);
        goesOn = co_await std::move(publishing);
    } catch (const std::exception &error) {
        if (self)
            failure = failureText(runningStepId(), error, run.session.uploadPort);
        goesOn = true;
    }
    if (!goesOn || !self || !settings)
        co_return;
    if (failure) {
        failPublish(*failure);
        co_return;
    }
    finishPublish(run);
    hold.release();
}

QCoro::Task<bool> PagePublisher::publishSteps(PublishRun &run, QByteArray cover)
{
    auto sendingCover = sendCoverPicture(run, std::move(cover));
    if (!co_await std::move(sendingCover))
        co_return false;
    auto sendingIcons = sendButtonIcons(run);
    if (!co_await std::move(sendingIcons))
        co_return false;
    auto saving = savePublishedPages(run);
    if (!co_await std::move(saving))
        co_return false;
    auto showing = showPublishedPage(run);
    co_return co_await std::move(showing);
}

QCoro::Task<bool> PagePublisher::sendCoverPicture(PublishRun &run, QByteArray cover)
{
    QPointer<PagePublisher> self(this);
    const DiveVezSession session = run.session;
    auto uploading = onBarThread<void>(*m_context.barIo, [session, cover] { return session.uploadPageAsset(cover, QStringLiteral("cover.png")); });
    co_await std::move(uploading);
    co_return self && run.settings;
}

// The place of the weather cards, the buttons' icons and the bar's own weather key.
QCoro::Task<bool> PagePublisher::sendButtonIcons(PublishRun &run)
{
    QPointer<PagePublisher> self(this);
    changeProgress([](StepProgress &p) {
        p.done(QStringLiteral("cover"));
        p.run(QStringLiteral("icons"), QString());
    });
    auto resolving = resolveCoordinates();
    run.coordinates = co_await std::move(resolving);
    if (!self || !run.settings)
        co_return false;
    auto uploadingIcons = uploadButtonIcons(run.session);
    co_await std::move(uploadingIcons);
    if (!self || !run.settings)
        co_return false;

    const QString key = run.settings->accuWeatherKey().trimmed();
    if (!key.isEmpty()) {
        const bool metric = run.settings->units() == AppSettings::Units::metric;
        const DiveVezSession session = run.session;
        try {
            auto handing = onBarThread<QString>(*m_context.barIo, [session, key, metric] { return session.setWeatherAPIKey(key, metric); });
            co_await std::move(handing);
        } catch (const std::exception &error) {
            if (self)
                m_context.say(QStringLiteral("The bar did not accept the AccuWeather key: ") + FriendlyError::text(error));
        }
        if (!self || !run.settings)
            co_return false;
    }
    co_return true;
}

// The standard page and ours, written as one list.
QCoro::Task<bool> PagePublisher::savePublishedPages(PublishRun &run)
{
    QPointer<PagePublisher> self(this);
    changeProgress([](StepProgress &p) {
        p.done(QStringLiteral("icons"));
        p.run(QStringLiteral("pages"), QString());
    });
    const PageRecords::WeatherParam weather = run.coordinates ? PageRecords::WeatherParam{run.coordinates->lat, run.coordinates->lon}
                                                              : PageRecords::WeatherParam{};
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const AppList apps = barApps();
    PageRecords::QuillmorInputs inputs;
    inputs.cards = run.settings->coreCards();
    inputs.weather = weather;
    inputs.zonePlace = PageRecords::zonePlace(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    inputs.zoneOffset = worldTimeOffset(zone);
    inputs.senseCubeId = senseCubeId();
    inputs.appName = [apps](const QString &package) -> std::optional<QString> {
        const DiveVezSession::AppInfo *app = appWithPackage(apps, package);
        return app ? std::optional<QString>(app->appName) : std::nullopt;
    };
    const PageRecords::Page standard = PageRecords::standardPage(standardPageIcon(), moduleBindings(), weather);
    const PageRecords::Page ours = PageRecords::quillmorPage(inputs, moduleBindings());
    run.widgetCount = int(ours.widget.size());
    const QList<QJsonObject> pages{standard.toJson(), ours.toJson()};
    const DiveVezSession session = run.session;
    auto saving = onBarThread<QString>(*m_context.barIo, [session, pages] { return session.savePages(pages); });
    co_await std::move(saving);
    if (!self || !run.settings)
        co_return false;
    changeProgress([widgetCount = run.widgetCount](StepProgress &p) {
        p.done(QStringLiteral("pages"), publishedCardCount(widgetCount));
        p.run(QStringLiteral("show"), QString());
    });
    co_return true;
}

QCoro::Task<bool> PagePublisher::showPublishedPage(PublishRun &run)
{
    QPointer<PagePublisher> self(this);
    const BarIoThread &io = *m_context.barIo;
    const DiveVezSession session = run.session;
    // A page the bar shows already is redrawn only after the bar has left it.
    if (m_currentPageId == quillmorPageId) {
        try {
            auto leaving = onBarThread<QString>(io, [session] { return session.switchPage(QStringLiteral("default")); });
            co_await std::move(leaving);
        } catch (const std::exception &) {
        }
        auto pausing = cancellableSleep(reshowPauseSeconds, CancelToken());
        co_await std::move(pausing);
        if (!self)
            co_return false;
    }
    auto showing = onBarThread<QString>(io, [session] { return session.switchPage(QStringLiteral("quillmor.page")); });
    co_await std::move(showing);
    co_return true;
}

void PagePublisher::finishPublish(const PublishRun &run)
{
    setCurrentPageId(quillmorPageId);
    run.settings->setQuillmorPagePublished(true);
    run.settings->save();
    setLastPagePublishedAt(Timing::now());
    changeProgress([](StepProgress &p) { p.done(QStringLiteral("show")); });
    QString said = QStringLiteral("The bar shows the Quillmor page: ") + publishedCardCount(run.widgetCount);
    if (run.coordinates)
        said += QStringLiteral(" · weather for ") + run.coordinates->place;
    m_context.say(said + QStringLiteral(". ✓"));
    refreshPages();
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

// ---- Reading and switching

void PagePublisher::refreshPages()
{
    if (const std::optional<DiveVezSession> session = m_context.selectedSession())
        readPages(*session);
}

QCoro::Task<> PagePublisher::readPages(DiveVezSession session)
{
    QPointer<PagePublisher> self(this);
    const BarIoThread &io = *m_context.barIo;
    PageList pages;
    try {
        auto listing = onBarThread<PageList>(io, [session] { return session.listPages(); });
        pages = co_await std::move(listing);
    } catch (const std::exception &error) {
        // The act and its code go to the log; the person reads what failed and what to do.
        WireLog::shared().event(QStringLiteral("pages: reading the list failed: ") + QString::fromUtf8(error.what()));
        if (self) {
            setPagesRead(false);
            m_context.say(QStringLiteral("The bar did not answer when asked for its pages: ") + FriendlyError::text(error));
        }
        co_return;
    }
    if (!self)
        co_return;
    setDivevezPages(pages);
    try {
        auto listing = onBarThread<AppList>(io, [session] { return session.listApps(); });
        const AppList apps = co_await std::move(listing);
        if (self && m_neighbours.setBarApps)
            m_neighbours.setBarApps(apps);
    } catch (const std::exception &) {
        // The old app list stays.
    }
    QStringList names;
    for (const DiveVezSession::PageInfo &page : std::as_const(pages))
        names << page.name + QStringLiteral(" [") + page.id + QLatin1Char(']');
    WireLog::shared().event(QStringLiteral("pages: ") + names.join(QStringLiteral(", ")));
}

void PagePublisher::showQuillmorPageIfPublished()
{
    if (const std::optional<DiveVezSession> session = m_context.selectedSession())
        showAfterConnect(*session);
}

QCoro::Task<> PagePublisher::showAfterConnect(DiveVezSession session)
{
    QPointer<PagePublisher> self(this);
    const BarIoThread &io = *m_context.barIo;
    PageList pages;
    try {
        auto listing = onBarThread<PageList>(io, [session] { return session.listPages(); });
        pages = co_await std::move(listing);
    } catch (const std::exception &) {
        if (self)
            setPagesRead(false); // quietly: the next connection tries again
        co_return;
    }
    if (!self)
        co_return;
    setDivevezPages(pages);
    const bool present = std::any_of(pages.cbegin(), pages.cend(), [](const DiveVezSession::PageInfo &p) { return p.id == quillmorPageId; });
    if (!present)
        co_return;
    try {
        auto switching = onBarThread<QString>(io, [session] { return session.switchPage(QStringLiteral("quillmor.page")); });
        co_await std::move(switching);
    } catch (const std::exception &) {
        co_return; // quietly: the next connection tries again
    }
    if (!self)
        co_return;
    setCurrentPageId(quillmorPageId);
    WireLog::shared().event(QStringLiteral("pages: showing the Quillmor page after connect"));
}

void PagePublisher::switchSelectedBarTo(const QString &pageId)
{
    if (const std::optional<DiveVezSession> session = m_context.selectedSession())
        switchPage(*session, pageId); // runs on by itself and reports its outcome
}

QCoro::Task<> PagePublisher::switchPage(DiveVezSession session, QString pageId)
{
    QPointer<PagePublisher> self(this);
    std::optional<QString> failure;
    try {
        auto switching = onBarThread<QString>(*m_context.barIo, [session, pageId] { return session.switchPage(pageId); });
        co_await std::move(switching);
    } catch (const std::exception &error) {
        WireLog::shared().event(QStringLiteral("pages: switching to ") + pageId + QStringLiteral(" failed: ")
                                + QString::fromUtf8(error.what()));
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
    for (const DiveVezSession::PageInfo &page : std::as_const(m_divevezPages)) {
        if (page.id == pageId) {
            name = page.name;
            break;
        }
    }
    m_context.say(QStringLiteral("The bar now shows the “") + name + QStringLiteral("” page."));
}

// ---- The cover

void PagePublisher::startDailyCoverRefresh()
{
    coverLoop(m_coverRefreshTask.restart());
}

QCoro::Task<> PagePublisher::coverLoop(CancelToken cancel)
{
    QPointer<PagePublisher> self(this);
    while (!cancel.isCancelled() && self) {
        const AppSettings *settings = m_context.settings;
        if (settings && settings->quillmorPagePublished())
            refreshQuillmorCover();
        auto sleeping = cancellableSleep(coverRefreshSeconds, cancel);
        co_await std::move(sleeping);
    }
}

void PagePublisher::refreshQuillmorCover()
{
    if (!m_context.settings)
        return;
    if (const std::optional<DiveVezSession> session = m_context.selectedSession())
        uploadCover(*session);
}

QCoro::Task<> PagePublisher::uploadCover(DiveVezSession session)
{
    QPointer<PagePublisher> self(this);
    auto drawing = renderPageCover();
    const std::optional<QByteArray> cover = co_await std::move(drawing);
    if (!self || !cover)
        co_return;
    std::optional<QString> failure;
    try {
        const QByteArray bytes = *cover;
        auto uploading = onBarThread<void>(*m_context.barIo, [session, bytes] { return session.uploadPageAsset(bytes, QStringLiteral("cover.png")); });
        co_await std::move(uploading);
    } catch (const std::exception &error) {
        WireLog::shared().event(QStringLiteral("pages: uploading the clock picture failed: ") + QString::fromUtf8(error.what()));
        failure = FriendlyError::text(error);
    }
    if (!self)
        co_return;
    if (failure) {
        m_context.say(QStringLiteral("Could not update the clock picture: ") + *failure);
        co_return;
    }
    setLastCoverRefreshAt(Timing::now());
    m_context.say(QStringLiteral("Clock picture updated on the bar."));
}
