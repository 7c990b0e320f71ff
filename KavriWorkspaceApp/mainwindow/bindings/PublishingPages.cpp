/*
 * Builds the publishing pages of the detail pane. Each maker gives its view a set of actions that
 * call into the publisher, settings or model, and a source that rebuilds the view's whole State
 * from the model and settings. It then connects every change signal the State depends on to the
 * view's refresh. The state functions only read, so they may run on every refresh. The makers
 * capture model, settings and publisher by reference; only the cover drawing holds the publisher
 * through a guarded pointer, since it runs later as a coroutine.
 */
#include "mainwindow/bindings/PublishingPages.h"

#include "core/AppModel.h"
#include "core/MacAudio.h"
#include "mainwindow/ContentView.h"
#include "publishing/PagePublisher.h"
#include "publishing/SettingUndo.h"
#include "software/SoftwareArea.h"
#include "views/PreviewModel.h"
#include "views/RefreshOn.h"

#include <QDesktopServices>
#include <QImage>

namespace PublishingPages {

namespace {

bool hasModuleOfType(const QList<AttachedModule> &modules, const QString &type)
{
    // True when at least one attached module's type equals `type` exactly; an empty list gives
    // false.
    return std::any_of(modules.cbegin(), modules.cend(), [&type](const AttachedModule &m) { return m.type == type; });
}

// The cover as a picture for the preview; none when it cannot be drawn.
QCoro::Task<std::optional<QImage>> drawPreviewCover(QPointer<PagePublisher> publisher)
{
    // The publisher may be gone by the time the task starts, so it is checked before the render is
    // requested.
    if (!publisher)
        co_return std::nullopt;
    auto drawing = publisher->renderPageCover();
    // The publisher is not touched after this await; the PNG, if any, is turned into a picture by
    // PreviewModel::pictureFromPng.
    const std::optional<QByteArray> png = co_await std::move(drawing);
    const std::optional<QImage> picture = PreviewModel::pictureFromPng(png);
    co_return picture;
}

} // namespace

DiveVezPageView::State diveVezPageState(const AppModel &model, const AppSettings &settings)
{
    const PagePublisher &publisher = model.publisher();
    DiveVezPageView::State s;
    s.storedCards = settings.coreCards();
    // Shown cards keep the stored order. A stored id the publisher no longer resolves is skipped,
    // so shownCards can be shorter than storedCards.
    for (const QString &id : std::as_const(s.storedCards)) {
        if (std::optional<AppSettings::CoreCard> card = publisher.coreCard(id))
            s.shownCards.append(*card);
    }
    const bool senseCube = hasModuleOfType(model.modules(), QStringLiteral("SENSE_CUBE"));
    QList<AppSettings::CoreCard> candidates = AppSettings::allCoreCards();
    candidates += publisher.appCards();
    // Candidates are all core cards plus the publisher's app cards, less any already stored. Each
    // is paired with whether it may be added: an id starting with "SENSE_" is allowed only while a
    // module of type "SENSE_CUBE" is attached, and every other id is always allowed. For example,
    // with no such module a card "SENSE_X" is listed but marked false.
    for (const AppSettings::CoreCard &card : std::as_const(candidates)) {
        if (s.storedCards.contains(card.id))
            continue;
        s.candidates.append({card, senseCube || !card.id.startsWith(QLatin1String("SENSE_"))});
    }
    s.published = settings.quillmorPagePublished();
    // The progress row's fallback note depends only on the stored published flag, not on anything
    // done in this session.
    s.progress = ProgressRow::State{publisher.pageProgress(), publisher.lastPagePublishedAt(), QStringLiteral("Published"),
                                    s.published ? QStringLiteral("Published before this session.") : QStringLiteral("Not published yet.")};
    s.publishing = model.isWorking();
    for (const DiveVezSession::PageInfo &page : publisher.foreignPages())
        s.foreignPages << page.name;
    s.pagesKnown = publisher.pagesRead();
    // keyEmpty comes from the stored key, and the note is read separately, so each has its own
    // change signal below.
    s.keyEmpty = settings.accuWeatherKey().isEmpty();
    s.keyNote = settings.accuWeatherKeyNote();
    return s;
}

// Each module flag checks for one exact module type. The audio fields come from the model's audio
// device as it is at the moment of the call.
ControlsView::State controlsState(const AppModel &model, const AppSettings &settings)
{
    ControlsView::State s;
    s.published = settings.quillmorPagePublished();
    s.hasKnob = hasModuleOfType(model.modules(), QStringLiteral("KNOB_KEY"));
    s.hasDot = hasModuleOfType(model.modules(), QStringLiteral("DOT_KEY"));
    s.hasCube = hasModuleOfType(model.modules(), QStringLiteral("VIVO_CUBE"));
    s.soundServer = model.audio().hasDevice();
    s.speakers = model.audio().name();
    s.deviceVolume = model.audio().volume();
    s.lastKnobVolume = model.lastKnobVolume();
    s.lastVolumePushAt = model.lastVolumePushAt();
    return s;
}

PageView *makeDiveVezPage(const ModelBinding::PageSources &sources, std::function<FormSection *(QWidget *progress)> status)
{
    AppModel &model = sources.model;
    AppSettings &settings = sources.settings;
    PagePublisher &publisher = model.publisher();
    DiveVezPageView::Actions actions;
    actions.storeCards = [&settings](const QStringList &cards) { settings.setCoreCards(cards); };
    actions.publish = [&publisher] { publisher.publishQuillmorPage(); };
    actions.refreshPages = [&publisher] { publisher.refreshPages(); };
    actions.refreshCover = [&publisher] { publisher.refreshQuillmorCover(); };
    actions.drawCover = [publisher = QPointer<PagePublisher>(&publisher)] { return drawPreviewCover(publisher); };
    actions.key = CredentialBinding{[&settings] { return settings.accuWeatherKey(); },
                                    [&settings](const QString &key) { settings.setAccuWeatherKey(key); }};
    actions.registerUndo = [&settings](const QWidget *from, const QStringList &old, const QString &name) {
        // The old card list is registered on the undo stack of the window holding the widget that
        // asked. The getter and setter are given, so undo restores the list through setCoreCards.
        registerUndo(ContentView::undoStackOf(from), &settings, &AppSettings::coreCards, &AppSettings::setCoreCards, old, name);
    };
    actions.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    actions.status = std::move(status);

    auto *view = new DiveVezPageView(std::move(actions));
    // Each refresh recomputes diveVezPageState in full from the live model and settings.
    view->setSource([&model, &settings] { return diveVezPageState(model, settings); });
    const auto refresh = [view] { view->refresh(); };
    // Every signal that changes a State member is wired to refresh, with the view as context so
    // the connections go with it. A new State member needs its change signal added here, or the
    // page keeps showing the old value until some other signal fires.
    refreshOn(model, view, {&AppModel::isWorkingChanged, &AppModel::modulesChanged}, refresh);
    QObject::connect(&publisher, &PagePublisher::pageProgressChanged, view, refresh);
    QObject::connect(&publisher, &PagePublisher::lastPagePublishedAtChanged, view, refresh);
    QObject::connect(&publisher, &PagePublisher::divevezPagesChanged, view, refresh);
    QObject::connect(&publisher, &PagePublisher::pagesReadChanged, view, refresh);
    QObject::connect(&model.software(), &SoftwareArea::barAppsChanged, view, refresh);
    QObject::connect(&settings, &AppSettings::coreCardsChanged, view, refresh);
    QObject::connect(&settings, &AppSettings::quillmorPagePublishedChanged, view, refresh);
    QObject::connect(&settings, &AppSettings::accuWeatherKeyChanged, view, refresh);
    QObject::connect(&settings, &AppSettings::accuWeatherKeyNoteChanged, view, refresh);
    return view;
}

PageView *makeControlsPage(const ModelBinding::PageSources &sources)
{
    AppModel &model = sources.model;
    AppSettings &settings = sources.settings;
    // The page's one action switches the navigation to the publishing page.
    auto *view = new ControlsView(ControlsView::Actions{[&model] { model.setNav(NavItem::diveVezPage); }});
    view->setSource([&model, &settings] { return controlsState(model, settings); });
    const auto refresh = [view] { view->refresh(); };
    // The audio fields and the last push time have no signal here. They are read again whenever
    // one of these signals or the published flag fires.
    refreshOn(model, view, {&AppModel::modulesChanged, &AppModel::lastKnobVolumeChanged}, refresh);
    QObject::connect(&settings, &AppSettings::quillmorPagePublishedChanged, view, refresh);
    return view;
}

} // namespace PublishingPages
