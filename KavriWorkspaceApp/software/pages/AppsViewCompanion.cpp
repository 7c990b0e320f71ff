// The detail of a companion page on the Apps page.
#include "software/pages/AppsView.h"

#include "appicons/AppIcon.h"
#include "design/DesignKit.h"
#include "software/pages/AppsViewDetails.h"
#include "views/library/AppDetailsSection.h"
#include "views/library/InstallControls.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int kCompanionIconSide = 52;
} // namespace

// Picks the tag in priority order: a pending update outranks everything, then a missing version
// means the page is not installed, and otherwise it is on the bar. The update text names
// BarAppPage::version, not the version the bar reported.
std::optional<DetailTitle::TagText> AppsView::companionTag(const Companion &facts)
{
    if (facts.needsUpdate)
        return DetailTitle::TagText{QStringLiteral("Update ") + BarAppPage::version, StatusKind::update};
    if (!facts.version)
        return DetailTitle::TagText{QStringLiteral("Not installed"), StatusKind::info};
    return DetailTitle::TagText{QStringLiteral("On the bar"), StatusKind::ok};
}

// The icon starts with no URL, empty texts and a 52-pixel side, and present fills it in. The title
// is built around m_icon, so m_icon must exist first; it is declared before m_title in the class,
// so the initialisation order matches.
AppsView::CompanionDetail::CompanionDetail(AppsView *page, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_icon(new AppIcon(std::nullopt, QString(), QString(), kCompanionIconSide))
    , m_title(new DetailTitle(m_icon))
    , m_blurb(new QLabel)
    , m_controls(new InstallControls)
    , m_cards(new CardSection(page))
    , m_settingsSlot(new QVBoxLayout)
    , m_details(new AppDetailsSection(page->m_actions.openUrl))
{
    setObjectName(QStringLiteral("companionDetail"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(DesignKit::Spacing::wide);
    auto *title = new FormSection;
    title->addRow(m_title);
    m_blurb->setTextFormat(Qt::PlainText);
    m_blurb->setWordWrap(true);
    DesignKit::style(m_blurb, DesignKit::ColorRole::secondaryLabel);
    title->addRow(m_blurb);
    title->addRow(m_controls);
    column->addWidget(title);
    column->addWidget(m_cards);
    m_settingsSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_settingsSlot);
    column->addWidget(m_details);
}

// Fills every part from the page's current State and the catalogue row. The card id stacks both
// prefixes on the id: cardPrefix + companionPrefix + row.id.
void AppsView::CompanionDetail::present(const PageInfo &row)
{
    const State &state = m_page->m_view.state();
    const Companion facts = state.companions.value(row.id);
    const bool installed = facts.version.has_value();
    // Only a job for this very page shows as busy here. A job for any other page still blocks
    // installing through canInstall below.
    const bool busy = state.barAppBusy == row.id;
    const QString package = companionPrefix + row.id;
    const QString cardId = cardPrefix + package;

    const std::optional<QUrl> picture = bundledIcon(row.id);
    // A picture bundled with the program is preferred over the icon the bar reported. The
    // catalogue symbol is set as the fallback.
    m_icon->setUrl(picture ? picture : facts.barIcon);
    m_icon->setTitle(row.title);
    m_icon->setFallback(barAppIcon(row.id));
    m_title->setValues(row.title, facts.version, companionTag(facts));
    m_blurb->setText(blurb(row.id));

    InstallControls::Values values;
    values.name = row.title;
    values.installed = installed;
    if (facts.needsUpdate)
        values.updateTo = BarAppPage::version;
    values.busy = busy;
    // Installing needs this build's copy and no bar-app job for any page. Removing is always
    // offered.
    values.canInstall = facts.copyPresent && !state.barAppBusy;
    values.canRemove = true;
    // At most one note shows. A missing copy outranks the debug-bridge hint, and the hint appears
    // only while the page is not installed.
    if (!facts.copyPresent)
        values.note = QStringLiteral("This build has no copy of the app.");
    else if (!installed && !state.adbReady)
        values.note = QStringLiteral("Installs over the debug bridge (Settings → Debug Bridge).");
    // The callbacks hold a QPointer and their own copies of the ids. A callback that fires after
    // the page is gone does nothing, and a later present cannot change what an earlier callback
    // acts on.
    QPointer<AppsView> view(m_page);
    const QString pageId = row.id;
    m_controls->setValues(
        values,
        [view, cardId, pageId] {
            if (!view)
                return;
            // The card is switched on before the install is asked for. Removing switches it off
            // first.
            view->setCard(cardId, true);
            if (view->m_actions.installBarApp)
                view->m_actions.installBarApp(pageId);
        },
        [view, cardId, pageId] {
            if (!view)
                return;
            view->setCard(cardId, false);
            if (view->m_actions.uninstallBarApp)
                view->m_actions.uninstallBarApp(pageId);
        });

    // Only installed companions have a card to switch.
    m_cards->setVisible(installed);
    if (installed)
        m_cards->setValues(cardId, facts.cardKnown);

    // The settings pane is built once per page: it binds its own fields and keeps what is
    // being typed into it while the model changes.
    if (m_pageId != row.id) {
        m_pageId = row.id;
        if (m_settings) {
            m_settingsSlot->removeWidget(m_settings);
            m_settings->deleteLater();
            m_settings = nullptr;
        }
        if (m_page->m_actions.appSettings)
            m_settings = m_page->m_actions.appSettings(row.id);
        if (m_settings) {
            m_settings->setParent(this);
            m_settingsSlot->addWidget(m_settings);
        }
    }
    m_details->setValues(package, true, std::nullopt);
}
