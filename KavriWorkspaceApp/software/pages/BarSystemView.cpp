// The Bar System page: its toolbar, refresh, the debug-bridge notice, "Bar software" and
// "Launcher".
#include "software/pages/BarSystemView.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "views/AccentFillButtonStyle.h"
#include "views/Confirmation.h"
#include "views/FormSection.h"
#include "views/ScrollingForm.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/StatusLabel.h"
#include "views/labels/Tag.h"
#include "views/rows/ValueRow.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

// One package of the vendor: its name, what the bar has, and a tag against the release.
struct BarSystemView::SoftwareRowView {
    // The whole line returned by softwareRow. The two labels below sit inside it and
    // refreshSoftware updates them in place.
    QWidget *row;
    QLabel *installed;
    Tag *tag;
};

// A version named "1.4" with code 14 reads "1.4 (14)".
QString BarSystemView::installedText(const std::optional<NamedVersion> &installed)
{
    if (!installed)
        return QStringLiteral("Not read yet");
    return installed->name + QStringLiteral(" (") + QString::number(installed->code) + QStringLiteral(")");
}

// There is no tag while the release is unknown, or when nothing is installed and no update is due.
// The update tag names only the name part that VendorRelease::split takes from the latest version.
std::optional<DetailTitle::TagText> BarSystemView::softwareTag(const std::optional<VendorRelease::Asset> &latest,
                                                               bool update, const std::optional<NamedVersion> &installed)
{
    if (!latest)
        return std::nullopt;
    if (update)
        return DetailTitle::TagText{QStringLiteral("Update ") + VendorRelease::split(latest->version).name, StatusKind::update};
    if (installed)
        return DetailTitle::TagText{QStringLiteral("Up to date"), StatusKind::ok};
    return std::nullopt;
}

namespace {
// Two assets read "A and B", and three read "A and B and C".
QString barSystemAssetNames(const QList<VendorRelease::Asset> &assets)
{
    QStringList names;
    for (const VendorRelease::Asset &asset : assets)
        names << asset.name;
    return names.join(QStringLiteral(" and "));
}
} // namespace

// Two pending assets give "Update Bar Software (2)…".
QString BarSystemView::updateButtonTitle(const QList<VendorRelease::Asset> &updates)
{
    return updates.isEmpty() ? QStringLiteral("Update Bar Software…")
                             : QStringLiteral("Update Bar Software (%1)…").arg(updates.size());
}

QString BarSystemView::updateButtonTip(const QList<VendorRelease::Asset> &updates)
{
    return updates.isEmpty() ? QStringLiteral("Nothing newer than what the bar has")
                             : QStringLiteral("Install ") + barSystemAssetNames(updates) + QStringLiteral(" on the bar");
}

QString BarSystemView::updateConfirmationMessage(const QList<VendorRelease::Asset> &updates)
{
    QStringList items;
    for (const VendorRelease::Asset &asset : updates)
        items << asset.name + QStringLiteral(" (") + QString::number(asset.size / 1000000) + QStringLiteral(" MB)");
    return QStringLiteral("Quillmor downloads ") + items.join(QStringLiteral(" and ")) + QStringLiteral(" from ") + vendorName
        + QStringLiteral("'s GitHub release, checks the package and installs it. A new launcher restarts the bar's screen "
                         "for a few seconds; keep the bar powered. Your pages and pairing stay.");
}

// Compares against the shared accent style, so the style is applied only once. Removing the accent
// restores the application style and resets the font too.
void BarSystemView::setAccent(QPushButton *button, bool accent)
{
    if (accent) {
        if (button->style() != AccentFillButtonStyle::shared(false))
            AccentFillButtonStyle::apply(button);
    } else if (button->style() == AccentFillButtonStyle::shared(false)) {
        button->setStyle(QApplication::style());
        button->setFont(QFont());
    }
}

QString BarSystemView::softwareFooter()
{
    return QStringLiteral("The launcher and bridge as published by ") + vendorName
        + QStringLiteral(". The vendor's desktop app is not needed.");
}

// m_view calls showState with the page's state. m_actions is moved in before m_view is set up,
// matching the initialiser order.
BarSystemView::BarSystemView(Actions actions, QWidget *parent)
    : PageView(NavItem::barSystem, parent)
    , m_actions(std::move(actions))
    , m_view(this, [this] { showState(); })
    , m_refresh(new QAction(SymbolIcons::icon(u"arrow.clockwise"_symbol), QStringLiteral("Refresh"), this))
    , m_notice(new FormSection)
    , m_noticeLabel(new StatusLabel(QString(), StatusKind::info))
{
    setSubtitle(QStringLiteral("Software, home screen, pages and screen of the bar"));
    m_refresh->setObjectName(QStringLiteral("refresh"));
    m_refresh->setToolTip(QStringLiteral("Read the versions, the home screen and the launcher's pages off the bar, and the "
                                         "latest release from GitHub (Ctrl+R)"));
    connect(m_refresh, &QAction::triggered, this, &BarSystemView::refreshAll);
    addToolbarAction(m_refresh);
    setRefreshAction(m_refresh);

    // The timer runs only while the page is shown: showEvent starts it and hideEvent stops it.
    m_statusTimer.setInterval(statusRedrawMs);
    // The age of the last movement is read again too: it changes without a signal.
    connect(&m_statusTimer, &QTimer::timeout, this, &BarSystemView::refresh);

    m_notice->setObjectName(QStringLiteral("adbNotice"));
    auto *noticeRow = new QHBoxLayout;
    noticeRow->addWidget(m_noticeLabel, 1);
    auto *settings = new QPushButton(QStringLiteral("Debug Bridge Settings…"));
    settings->setObjectName(QStringLiteral("debugBridgeSettings"));
    connect(settings, &QPushButton::clicked, this, [this] {
        if (m_actions.openDebugBridgeSettings)
            m_actions.openDebugBridgeSettings();
    });
    noticeRow->addWidget(settings);
    m_notice->addRow(noticeRow);

    // The build calls create m_releaseRow, m_update, m_restart and the software rows, which
    // showState and refreshSoftware use.
    QVBoxLayout *form = ScrollingForm::install(this);
    form->addWidget(m_notice);
    form->addWidget(buildSoftware());
    form->addWidget(buildHome());
    form->addWidget(buildCycle());
    form->addWidget(buildScreen());
    form->addWidget(buildLauncher());
    form->addStretch(1);
}

BarSystemView::~BarSystemView()
{
    // The row records are plain heap structs with no Qt parent, so they are deleted here. Their
    // widgets belong to the section's widget tree.
    qDeleteAll(m_softwareRows);
}

FormSection *BarSystemView::buildSoftware()
{
    auto *section = new FormSection(QStringLiteral("Bar software"));
    section->setObjectName(QStringLiteral("softwareSection"));
    // Row 0 is the launcher and row 1 is the bridge. refreshSoftware's rows array follows the same
    // order.
    for (const QString &title : {QStringLiteral("Launcher"), QStringLiteral("Bridge")}) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(DesignKit::Spacing::regular);
        auto *name = new QLabel(title);
        line->addWidget(name);
        line->addStretch(1);
        auto *installed = new QLabel;
        installed->setTextFormat(Qt::PlainText);
        DesignKit::style(installed, DesignKit::ColorRole::secondaryLabel);
        line->addWidget(installed);
        auto *tag = new Tag(QString(), StatusKind::ok);
        line->addWidget(tag);
        section->addRow(row);
        m_softwareRows << new SoftwareRowView{row, installed, tag};
    }
    m_releaseRow = new QWidget;
    auto *release = new QHBoxLayout(m_releaseRow);
    release->setContentsMargins(0, 0, 0, 0);
    release->setSpacing(6);
    release->addWidget(new QLabel(QStringLiteral("Latest release")));
    release->addStretch(1);
    m_releaseText = new QLabel;
    m_releaseText->setTextFormat(Qt::PlainText);
    release->addWidget(m_releaseText);
    auto *github = new QPushButton(QStringLiteral("GitHub"));
    github->setObjectName(QStringLiteral("github"));
    github->setFlat(true);
    // The release page is read when the button is clicked, so it is the latest one known.
    connect(github, &QPushButton::clicked, this, [this] {
        if (state().releasePage && m_actions.openUrl)
            m_actions.openUrl(*state().releasePage);
    });
    release->addWidget(github);
    section->addRow(m_releaseRow);
    m_softwareMessage = new StatusLabel(QString(), StatusKind::attention);
    section->addRow(m_softwareMessage);
    auto *updateRow = new QHBoxLayout;
    m_update = new QPushButton;
    m_update->setObjectName(QStringLiteral("updateSoftware"));
    connect(m_update, &QPushButton::clicked, this, &BarSystemView::askToUpdateSoftware);
    updateRow->addWidget(m_update);
    m_softwareBusy = new BusyLabel(QString());
    updateRow->addWidget(m_softwareBusy);
    updateRow->addStretch(1);
    section->addRow(updateRow);
    section->setFooter(softwareFooter());
    return section;
}

FormSection *BarSystemView::buildLauncher()
{
    auto *section = new FormSection(QStringLiteral("Launcher"));
    section->setObjectName(QStringLiteral("launcherSection"));
    auto *row = new QHBoxLayout;
    m_restart = new QPushButton(QStringLiteral("Restart Bar Launcher…"));
    m_restart->setObjectName(QStringLiteral("restartLauncher"));
    connect(m_restart, &QPushButton::clicked, this, &BarSystemView::askToRestartLauncher);
    row->addWidget(m_restart);
    row->addStretch(1);
    section->addRow(row);
    section->setFooter(QStringLiteral("Fixes uploads to the cube that fail after about 100 sends, a leak in the bar's "
                                      "firmware. Quillmor also does this by itself when it can."));
    return section;
}

// An index out of range gives nullptr rather than failing.
QWidget *BarSystemView::softwareRow(int index) const
{
    return index >= 0 && index < m_softwareRows.size() ? m_softwareRows[index]->row : nullptr;
}

void BarSystemView::showState()
{
    // Refresh is blocked while a software or home-screen job runs.
    m_refresh->setEnabled(!state().softwareBusy && !state().homeBusy);
    m_notice->setVisible(!state().adbOK);
    // Until the first debug-bridge check ends the notice only says it is checking. After that it
    // asks for attention.
    m_noticeLabel->setText(state().adbChecked ? QStringLiteral("These tasks need the debug bridge.")
                                              : QStringLiteral("Checking the debug bridge…"));
    m_noticeLabel->setKind(state().adbChecked ? StatusKind::attention : StatusKind::info);
    refreshSoftware();
    refreshHome();
    refreshCycle();
    refreshScreen();
    m_restart->setEnabled(state().adbOK);
}

void BarSystemView::refreshSoftware()
{
    const BarSoftwareStatus &s = state().software;
    // Without a release, both rows have no latest asset, so neither gets a tag.
    const std::optional<VendorRelease::Asset> launcher = s.release ? s.release->launcher : std::nullopt;
    const std::optional<VendorRelease::Asset> bridge = s.release ? s.release->bridge : std::nullopt;
    const struct {
        std::optional<NamedVersion> installed;
        std::optional<VendorRelease::Asset> latest;
        bool update;
    } rows[] = {{s.launcher, launcher, s.launcherUpdate().has_value()}, {s.bridge, bridge, s.bridgeUpdate().has_value()}};
    // Iterates over the built rows, which are always two, the same count as the rows array.
    for (int i = 0; i < m_softwareRows.size(); ++i) {
        m_softwareRows[i]->installed->setText(installedText(rows[i].installed));
        const auto tag = softwareTag(rows[i].latest, rows[i].update, rows[i].installed);
        m_softwareRows[i]->tag->setVisible(tag.has_value());
        if (tag) {
            m_softwareRows[i]->tag->setText(tag->text);
            m_softwareRows[i]->tag->setKind(tag->kind);
        }
    }
    m_releaseRow->setVisible(s.release.has_value());
    if (s.release) {
        // The GitHub button is found by its object name; it is enabled only when a release page is
        // known.
        m_releaseRow->findChild<QPushButton *>(QStringLiteral("github"))->setEnabled(state().releasePage.has_value());
        QString text = s.release->tag;
        if (s.release->published)
            text += QStringLiteral(" · ") + QLocale().toString(s.release->published->toLocalTime().date(), QStringLiteral("d MMM yyyy"));
        m_releaseText->setText(text);
    }
    m_softwareMessage->setVisible(s.message.has_value());
    m_softwareMessage->setText(s.message.value_or(QString()));
    const QList<VendorRelease::Asset> updates = s.updates();
    m_update->setText(updateButtonTitle(updates));
    m_update->setToolTip(DesignKit::toolTip(updateButtonTip(updates)));
    // Needs something to install, a working debug bridge and no software job. The accent marks
    // only that something is pending, not whether the button is enabled.
    m_update->setEnabled(!updates.isEmpty() && state().adbOK && !state().softwareBusy);
    setAccent(m_update, !updates.isEmpty());
    m_softwareBusy->setVisible(state().softwareBusy.has_value());
    m_softwareBusy->setText(state().softwareBusy.value_or(QString()));
}

void BarSystemView::refreshAll()
{
    if (m_actions.checkAdb)
        m_actions.checkAdb();
    if (m_actions.checkBarSoftware)
        m_actions.checkBarSoftware();
    if (m_actions.refreshPages)
        m_actions.refreshPages();
    // The last finished check decides, not the one just started.
    if (state().adbOK && m_actions.checkBarHome)
        m_actions.checkBarHome();
}

void BarSystemView::askToUpdateSoftware()
{
    const QList<VendorRelease::Asset> updates = state().software.updates();
    // Only one confirmation at a time: a second request while one is open does nothing. An empty
    // update list does nothing too.
    if (m_confirmation || updates.isEmpty())
        return;
    QPointer<BarSystemView> self(this);
    m_confirmation = Confirmation::ask(this,
                                       {QStringLiteral("Update the bar's software?"), updateConfirmationMessage(updates),
                                        QStringLiteral("Install ") + barSystemAssetNames(updates)},
                                       [self] {
                                           // The QPointer keeps a confirmation answered after the
                                           // page is gone from touching it.
                                           if (self && self->m_actions.updateBarSoftware)
                                               self->m_actions.updateBarSoftware();
                                       });
}

void BarSystemView::askToRestartLauncher()
{
    if (m_confirmation)
        return;
    QPointer<BarSystemView> self(this);
    m_confirmation = Confirmation::ask(this,
                                       {QStringLiteral("Restart the bar's launcher?"),
                                        QStringLiteral("The bar's screen reloads for a few seconds; the cube and the "
                                                       "other modules stay as they are."),
                                        QStringLiteral("Restart")},
                                       [self] {
                                           if (self && self->m_actions.restartLauncher)
                                               self->m_actions.restartLauncher();
                                       });
}

void BarSystemView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
    m_statusTimer.start();
    // A spontaneous show, one that comes from the window system, only restarts the timer. Other
    // shows re-read the state, check the bridge if it was never checked, load pages if there are
    // none, and redraw.
    if (event->spontaneous())
        return;
    m_view.read();
    if (!state().adbChecked && m_actions.checkAdb)
        m_actions.checkAdb();
    if (state().pages.isEmpty() && m_actions.refreshPages)
        m_actions.refreshPages();
    refresh();
}

void BarSystemView::hideEvent(QHideEvent *event)
{
    PageView::hideEvent(event);
    m_statusTimer.stop();
}

QMessageBox *BarSystemView::confirmation() const
{
    return m_confirmation;
}
