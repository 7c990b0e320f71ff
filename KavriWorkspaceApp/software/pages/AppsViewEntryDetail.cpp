// The detail of a catalogue or firmware app on the Apps page, and the card section it
// shares with the companion detail.
#include "software/pages/AppsView.h"

#include "appicons/AppIcon.h"
#include "design/DesignKit.h"
#include "software/pages/AppsViewDetails.h"
#include "views/AccentFillButtonStyle.h"
#include "views/labels/StatusLabel.h"
#include "views/library/AppDetailsSection.h"
#include "views/library/FirmwareControls.h"
#include "views/library/InstallControls.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
constexpr int kEntryIconSide = 52;
} // namespace

// Tag priority is: update (only with a store row to name the version), stale note, turned off,
// built in, on the bar, not installed. So a turned-off system app with a stale note shows the
// note.
DetailTitle::TagText AppsView::entryTag(const Entry &entry, bool updateAvailable, const std::optional<QString> &staleNote)
{
    if (updateAvailable && entry.store)
        return {QStringLiteral("Update ") + entry.store->versionName, StatusKind::update};
    if (staleNote)
        return {*staleNote, StatusKind::info};
    if (entry.off)
        return {QStringLiteral("Turned off"), StatusKind::info};
    if (entry.unlisted || (entry.installed && entry.installed->systemApp))
        return {QStringLiteral("Built in"), StatusKind::info};
    if (entry.installed)
        return {QStringLiteral("On the bar"), StatusKind::ok};
    return {QStringLiteral("Not installed"), StatusKind::info};
}

std::optional<QUrl> AppsView::webPage(const DiveVezSession::AppInfo &app, const std::optional<QString> &host)
{
    if (!host || host->isEmpty() || !app.port || !app.sessionToken || app.sessionToken->isEmpty())
        return std::nullopt;
    if (*app.port < 1 || *app.port > 65535)
        return std::nullopt;
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // An address is taken as it is; a name must be a plain host name.
    const QHostAddress address(*host);
    // An address that parses is passed in QHostAddress's own text form. A name goes in strict
    // mode, so a bad name leaves the URL invalid, and the check below returns nullopt for it.
    url.setHost(address.isNull() ? *host : address.toString(), QUrl::StrictMode);
    url.setPort(int(*app.port));
    url.setPath(QStringLiteral("/"));
    QUrlQuery query;
    // The token travels percent-encoded, whatever it holds.
    query.addQueryItem(QStringLiteral("sessionToken"), QString::fromLatin1(QUrl::toPercentEncoding(*app.sessionToken)));
    url.setQuery(query.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// ---- The card section

AppsView::CardSection::CardSection(AppsView *page, QWidget *parent)
    : FormSection(QString(), parent)
    , m_page(page)
    , m_unknown(new StatusLabel(QStringLiteral("Press Refresh to see its card."), StatusKind::info))
    , m_switch(new QCheckBox(QStringLiteral("Show on Quillmor page")))
    , m_publishRow(new QWidget)
{
    // The hint and the switch are never both visible after setValues. The publish row is a third,
    // separately shown row.
    setObjectName(QStringLiteral("cardSection"));
    addRow(m_unknown);
    m_switch->setObjectName(QStringLiteral("showCard"));
    addRow(m_switch);
    auto *publish = new QHBoxLayout(m_publishRow);
    publish->setContentsMargins(0, 0, 0, 0);
    publish->addWidget(new StatusLabel(QStringLiteral("Not published yet."), StatusKind::attention));
    publish->addStretch(1);
    auto *open = new QPushButton(QStringLiteral("Open DiveVez"));
    open->setObjectName(QStringLiteral("openDiveVez"));
    publish->addWidget(open);
    addRow(m_publishRow);
    setFooter(QStringLiteral("Tap the card on the bar to open the app. Without it, the app is still in the bar's app list."));
    // clicked, unlike toggled, is not emitted by the setChecked in setValues, so only a user's
    // click reaches setCard. Before the first setValues the card id is empty and the click is
    // ignored.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
        if (m_page && !m_cardId.isEmpty())
            m_page->setCard(m_cardId, on);
    });
    connect(open, &QPushButton::clicked, this, [this] {
        if (m_page && m_page->m_actions.openDiveVez)
            m_page->m_actions.openDiveVez();
    });
}

// An unknown card shows only the Refresh hint. The "not published" row appears only for a card
// that is on the page while the page is unpublished.
void AppsView::CardSection::setValues(const QString &cardId, bool known)
{
    m_cardId = cardId;
    const State &state = m_page->m_view.state();
    const bool onPage = state.coreCards.contains(cardId);
    m_unknown->setVisible(!known);
    m_switch->setVisible(known);
    m_switch->setChecked(onPage);
    m_publishRow->setVisible(known && onPage && !state.pagePublished);
}

// ---- The entry detail

AppsView::EntryDetail::EntryDetail(AppsView *page, QWidget *parent)
    : QWidget(parent)
    , m_page(page)
    , m_titleSection(new FormSection)
    , m_icon(new AppIcon(std::nullopt, QString(), QString(), kEntryIconSide))
    , m_title(new DetailTitle(m_icon))
    , m_summary(new QLabel)
    , m_firmware(new FirmwareControls)
    , m_firmwareUpdate(new QPushButton)
    , m_controls(new InstallControls)
    , m_cards(new CardSection(page))
    , m_whatsNew(new FormSection(QStringLiteral("What's new")))
    , m_changeLog(new QLabel)
    , m_details(new AppDetailsSection(page->m_actions.openUrl))
{
    setObjectName(QStringLiteral("entryDetail"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(DesignKit::Spacing::wide);
    m_titleSection->addRow(m_title);
    m_summary->setTextFormat(Qt::PlainText);
    m_summary->setWordWrap(true);
    DesignKit::style(m_summary, DesignKit::ColorRole::secondaryLabel);
    m_titleSection->addRow(m_summary);
    m_titleSection->addRow(m_firmware);
    // The button is put into its own holder widget, and present shows or hides it through
    // parentWidget(). Moving the button to another parent would break that.
    m_firmwareUpdate->setObjectName(QStringLiteral("firmwareUpdate"));
    AccentFillButtonStyle::apply(m_firmwareUpdate);
    auto *updateRow = new QHBoxLayout;
    updateRow->addWidget(m_firmwareUpdate);
    updateRow->addStretch(1);
    auto *updateHolder = new QWidget;
    updateHolder->setLayout(updateRow);
    updateRow->setContentsMargins(0, 0, 0, 0);
    m_titleSection->addRow(updateHolder);
    m_titleSection->addRow(m_controls);
    m_changeLog->setTextFormat(Qt::PlainText);
    m_changeLog->setWordWrap(true);
    DesignKit::style(m_changeLog, DesignKit::ColorRole::secondaryLabel);
    m_whatsNew->addRow(m_changeLog);
    column->addWidget(m_titleSection);
    column->addWidget(m_cards);
    column->addWidget(m_whatsNew);
    column->addWidget(m_details);
    // The package is looked up from the page's m_detailId when the button is clicked, not captured
    // at present time.
    connect(m_firmwareUpdate, &QPushButton::clicked, this, [this] {
        const State &state = m_page->m_view.state();
        for (const Entry &entry : state.entries) {
            if (entry.package == m_page->m_detailId && m_page->m_actions.installApp)
                m_page->m_actions.installApp(entry.package, entry.name);
        }
    });
}

void AppsView::EntryDetail::present(const Entry &entry)
{
    const State &state = m_page->m_view.state();
    const bool update = m_page->updateAvailable(entry);
    const bool busy = state.appBusy == entry.package;
    // Any app job, for any package, blocks the install, update and on/off controls.
    const bool running = state.appBusy.has_value();
    const bool firmware = isBuiltIn(entry);

    m_titleSection->setFooter(firmware ? QStringLiteral("Part of the bar's firmware: it can be updated and turned off, not removed.")
                                       : QStringLiteral("The bar downloads and installs the app itself, in about ten seconds."));
    // The installed version is preferred, then the store's version. An entry with neither has no
    // version shown.
    std::optional<QString> version;
    if (entry.installed)
        version = entry.version;
    else if (entry.store)
        version = entry.store->versionName;
    m_icon->setUrl(entry.icon);
    m_icon->setTitle(entry.name);
    // A package missing from staleNotes yields a null QString, which means no note. An empty but
    // non-null note would still be shown.
    m_title->setValues(entry.name, version, entryTag(entry, update, state.staleNotes.value(entry.package).isNull()
                                                                       ? std::nullopt
                                                                       : std::optional<QString>(state.staleNotes.value(entry.package))));
    const bool hasSummary = entry.store && !entry.store->summary.isEmpty();
    m_summary->setText(hasSummary ? entry.store->summary : QString());
    m_summary->setVisible(hasSummary);

    QPointer<AppsView> view(m_page);
    const QString package = entry.package;
    const QString name = entry.name;
    const QString cardId = cardPrefix + package;
    m_firmware->setVisible(firmware);
    m_controls->setVisible(!firmware);
    if (firmware) {
        const bool mayTurnOff = state.canTurnOff.contains(package);
        FirmwareControls::Values values;
        values.name = name;
        values.isOn = !entry.off;
        values.busy = busy;
        // Disabled while any job runs, when the app may not be turned off, or without the Wi-Fi
        // debug bridge. The note explains only the last two, and the "cannot be turned off" note
        // takes precedence.
        values.disabled = running || !mayTurnOff || !state.adbWifi;
        if (mayTurnOff) {
            if (!state.adbWifi)
                values.note = QStringLiteral("Needs the debug bridge (Settings → Debug Bridge).");
        } else {
            values.note = QStringLiteral("The bar needs this app; it cannot be turned off.");
        }
        m_firmware->setValues(values, [view, package, name, cardId](bool on) {
            if (!view)
                return;
            // Turning an app off also takes its card off the page before the request goes out.
            if (!on)
                view->setCard(cardId, false);
            if (view->m_actions.setAppTurnedOn)
                view->m_actions.setAppTurnedOn(package, name, on);
        });
        const bool offerUpdate = update && entry.store;
        m_firmwareUpdate->parentWidget()->setVisible(offerUpdate);
        if (offerUpdate)
            m_firmwareUpdate->setText(QStringLiteral("Update to ") + entry.store->versionName);
        m_firmwareUpdate->setEnabled(!running);
    } else {
        m_firmwareUpdate->parentWidget()->setVisible(false);
        InstallControls::Values values;
        values.name = name;
        values.installed = entry.installed.has_value();
        if (update && entry.store)
            values.updateTo = entry.store->versionName;
        values.busy = busy;
        // Installing needs no running job, a connection, and either an installed copy (for
        // updating) or a store row to fetch from.
        values.canInstall = !running && state.connected && (entry.installed || entry.store);
        values.canRemove = true;
        m_controls->setValues(
            values,
            [view, package, name] {
                if (view && view->m_actions.installApp)
                    view->m_actions.installApp(package, name);
            },
            [view, package, name, cardId] {
                if (!view)
                    return;
                view->setCard(cardId, false);
                if (view->m_actions.uninstallApp)
                    view->m_actions.uninstallApp(package, name);
            });
    }

    // The card section shows only for installed apps that allow a profile. The card id uses the
    // bar's reported package name.
    const bool card = entry.installed && entry.installed->allowProfile;
    m_cards->setVisible(card);
    if (card)
        m_cards->setValues(cardPrefix + entry.installed->packageName, true);

    const bool whatsNew = entry.store && !entry.store->changeLog.isEmpty();
    m_whatsNew->setVisible(whatsNew);
    if (whatsNew) {
        m_whatsNew->header()->setText(QStringLiteral("What's new in ") + entry.store->versionName);
        m_changeLog->setText(entry.store->changeLog);
    }
    const auto web = state.webPages.constFind(package);
    m_details->setValues(package, entry.store.has_value(),
                         web != state.webPages.cend() ? std::optional<QUrl>(*web) : std::nullopt);
}
