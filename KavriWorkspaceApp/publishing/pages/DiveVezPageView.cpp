/*
 * Runs the card-list page. The constructor builds every section once, and refresh pulls a State
 * from the source function and pushes it into the progress row, the Publish action, the
 * reorderable card rows, the Add menu, the key section and the preview strip. No edit changes
 * m_state directly: adding, moving and removing each hand a new stored id list to
 * Actions::storeCards, and the view changes nothing until refresh runs again. Rows are keyed by
 * ids from rowIds, and shownCard maps a row back to its Card by recomputing those ids. publish
 * either publishes straight away or opens a PublishConfirmation. m_cover supplies the clock tile's
 * image to the preview.
 */
#include "publishing/pages/DiveVezPageView.h"

#include "appicons/CardIcon.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "publishing/pages/PreviewStrip.h"
#include "publishing/pages/PublishConfirmation.h"
#include "views/FormSection.h"
#include "views/ScrollingForm.h"
#include "views/labels/Tag.h"
#include "views/rows/OffsetMove.h"
#include "views/rows/RemoveMark.h"
#include "views/rows/ReorderableRows.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// These ids are compared with card.id to add the weather row's key tag, the clock row's Update
// Picture button and the key section's visibility.
const QString kWeatherCardId = QStringLiteral("WEATHER");
const QString kClockCardIdOnPage = QStringLiteral("TIME");
} // namespace

DiveVezPageView::DiveVezPageView(Actions actions, QWidget *parent)
    : PageView(NavItem::diveVezPage, parent)
    , m_actions(std::move(actions))
    , m_publish(new QAction(SymbolIcons::icon(u"arrow.up.circle"_symbol), QStringLiteral("Publish"), this))
    , m_progress(new ProgressRow)
    , m_status(nullptr)
    , m_preview(new PreviewStrip)
    , m_cardsSection(new FormSection(QStringLiteral("Cards on the Quillmor page")))
    , m_empty(new QLabel(QStringLiteral("No cards yet. Add one below.")))
    , m_rows(nullptr)
    , m_add(new QToolButton)
    , m_keySection(new FormSection(QStringLiteral("Weather (bar's own)")))
    , m_key(new CredentialRow(QStringLiteral("AccuWeather key"), m_actions.key))
    , m_keyNote(new QLabel)
{
    setSubtitle(QStringLiteral("Quillmor page"));

    // Publish: the page's primary toolbar action, Ctrl+Return while the page is shown.
    m_publish->setObjectName(QStringLiteral("publish"));
    // WindowShortcut lets the shortcut fire from whichever widget has focus in the page's window,
    // not only from the page itself.
    m_publish->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return));
    m_publish->setShortcutContext(Qt::WindowShortcut);
    m_publish->setToolTip(QStringLiteral("Send these cards, and the knob and key bindings, to the bar (Ctrl+Return)"));
    connect(m_publish, &QAction::triggered, this, &DiveVezPageView::publish);
    setPrimaryAction(m_publish);

    // A supplied status builder takes the progress row and places it among its own rows; without
    // one, a plain section holds the progress row alone.
    if (m_actions.status) {
        m_status = m_actions.status(m_progress);
    } else {
        m_status = new FormSection;
        m_status->addRow(m_progress);
    }
    m_status->setObjectName(QStringLiteral("statusSection"));

    auto *previewSection = new FormSection(QStringLiteral("Preview"));
    previewSection->setObjectName(QStringLiteral("previewSection"));
    previewSection->addRow(m_preview);
    previewSection->setFooter(QStringLiteral("Drawn from the card list, not read back from the bar."));
    // The strip only asks for a screenful. The view stores the number and redraws, and the strip's
    // setState clamps it, so m_stripPage may hold an out-of-range value.
    connect(m_preview, &PreviewStrip::stripPageRequested, this, [this](int page) {
        m_stripPage = page;
        showPreview();
    });
    connect(m_preview, &PreviewStrip::redrawRequested, this, &DiveVezPageView::reloadCover);
    // When the cover finishes loading, the preview is redrawn with the new image for the clock
    // tile.
    connect(&m_cover, &PreviewModel::imageChanged, this, &DiveVezPageView::showPreview);

    m_cardsSection->setObjectName(QStringLiteral("cardsSection"));
    m_empty->setObjectName(QStringLiteral("noCards"));
    DesignKit::style(m_empty, DesignKit::ColorRole::secondaryLabel);
    // The Remove menu entry looks up the row id again at click time, because the list may have
    // changed since the menu was built; if the id no longer maps to a shown card, nothing happens.
    m_rows = new ReorderableRows(
        MoveDirections{QStringLiteral("Left"), QStringLiteral("Right")},
        [this](int, const QString &rowId) { return buildCardRow(rowId); },
        [this](QMenu *menu, int, const QString &rowId) {
            menu->addSeparator();
            menu->addAction(QStringLiteral("Remove"), this, [this, rowId] {
                if (const Card *card = shownCard(rowId))
                    remove(*card);
            });
        });
    m_rows->setObjectName(QStringLiteral("cardRows"));
    connect(m_rows, &ReorderableRows::moveRequested, this, &DiveVezPageView::moveCards);
    m_add->setObjectName(QStringLiteral("addCard"));
    m_add->setText(QStringLiteral("Add a Card"));
    m_add->setIcon(SymbolIcons::icon(u"plus"_symbol));
    m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_add->setMenu(new QMenu(m_add));
    m_cardsSection->addRow(m_empty);
    m_cardsSection->addRow(m_rows);
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(m_add);
    addRow->addStretch(1);
    m_cardsSection->addRow(addRow);
    // With no cards yet, the footer reads "0 cards; all fit without scrolling." followed by the
    // drag hint, because an empty list still counts as one screenful.
    m_cardsSection->setFooter(cardsFooter({}));

    m_keySection->setObjectName(QStringLiteral("keySection"));
    m_key->setSecret(true);
    m_key->setPrompt(QStringLiteral("Paste it here"));
    m_key->setOptional(false);
    m_key->setStatus(CredentialStatus::unchecked);
    m_keySection->addRow(m_key);
    m_keyNote->setObjectName(QStringLiteral("keyNote"));
    m_keyNote->setTextFormat(Qt::PlainText);
    m_keyNote->setWordWrap(true);
    DesignKit::style(m_keyNote, DesignKit::FontRole::caption, DesignKit::ColorRole::secondaryLabel);
    m_keySection->addRow(m_keyNote);
    auto *getKey = new QPushButton(QStringLiteral("Get a Key"));
    getKey->setObjectName(QStringLiteral("getKey"));
    getKey->setFlat(true);
    // Opens keySiteUrl only when an openUrl action was given.
    connect(getKey, &QPushButton::clicked, this, [this] {
        if (m_actions.openUrl)
            m_actions.openUrl(QUrl(keySiteUrl()));
    });
    auto *keyLinks = new QHBoxLayout;
    keyLinks->addWidget(getKey);
    keyLinks->addStretch(1);
    m_keySection->addRow(keyLinks);
    m_keySection->setFooter(QStringLiteral("AccuWeather has a 14-day trial, then it is paid. The Clock card's weather is free."));

    // The sections stack in this fixed order, and a trailing stretch keeps them at the top of the
    // scroll area.
    QVBoxLayout *form = ScrollingForm::install(this);
    form->addWidget(m_status);
    form->addWidget(previewSection);
    form->addWidget(m_cardsSection);
    form->addWidget(m_keySection);
    form->addStretch(1);
}

void DiveVezPageView::setSource(std::function<State()> source)
{
    m_source = std::move(source);
    refresh();
}

void DiveVezPageView::refresh()
{
    // Nothing is read or changed until a source exists.
    if (!m_source)
        return;
    m_state = m_source();
    m_progress->setState(m_state.progress);
    // Publish needs no run going, an idle progress row and at least one stored id; unknown ids
    // count, since storedCards includes them.
    m_publish->setEnabled(!m_state.publishing && !m_state.progress.progress.isRunning() && !m_state.storedCards.isEmpty());

    m_empty->setVisible(m_state.shownCards.isEmpty());
    m_rows->setVisible(!m_state.shownCards.isEmpty());
    // Rows whose id survives keep their widgets and are not rebuilt, so the loop below brings
    // their state-dependent parts up to date: the needsKey tag follows keyEmpty and Update Picture
    // follows published.
    m_rows->setItems(rowIds(m_state.shownCards));
    // Rows keep their content while their id stays: bring the parts that follow the state along.
    for (const QString &rowId : m_rows->items()) {
        QWidget *row = cardRow(rowId);
        const Card *card = shownCard(rowId);
        if (!row || !card)
            continue;
        if (auto *tag = row->findChild<Tag *>(QStringLiteral("needsKey")))
            tag->setVisible(m_state.keyEmpty);
        if (auto *update = row->findChild<QPushButton *>(QStringLiteral("updatePicture")))
            update->setEnabled(m_state.published);
    }
    m_cardsSection->setFooter(cardsFooter(m_state.shownCards));
    rebuildAddMenu();

    // The key section follows the stored list, not the shown one, so a stored weather id keeps it
    // visible.
    m_keySection->setVisible(m_state.storedCards.contains(kWeatherCardId));
    m_key->refresh();
    m_keyNote->setText(m_state.keyNote);
    m_keyNote->setVisible(!m_state.keyNote.isEmpty());
    // The preview is drawn last, from the shown cards just set and the current strip page.
    showPreview();
}

void DiveVezPageView::showPreview()
{
    m_preview->setState(PreviewStrip::State{m_state.shownCards, m_stripPage, m_cover.image()});
}

void DiveVezPageView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
    // Show events from the window system, such as restoring a minimised window, are skipped; only
    // the app's own show, as when switching to the page, reloads the cover and asks for the bar's
    // pages if they are not known.
    if (event->spontaneous())
        return;
    reloadCover();
    if (!m_state.pagesKnown && m_actions.refreshPages)
        m_actions.refreshPages();
}

QString DiveVezPageView::cardsFooter(const QList<Card> &shown)
{
    const qsizetype count = shown.size();
    // Screenfuls are counted with PreviewStrip's own split, so the footer matches what the preview
    // can step through. One card gives "1 card; all fit without scrolling."
    const qsizetype screenfuls = PreviewStrip::screenfuls(shown).size();
    const QString fit = screenfuls <= 1
                            ? QStringLiteral("; all fit without scrolling.")
                            : QStringLiteral("; they fill %1 screenfuls of %2 places (the clock takes two).")
                                  .arg(QString::number(screenfuls), QString::number(PreviewStrip::slotsPerScreenful));
    return QString::number(count) + QStringLiteral(" card") + (count == 1 ? QString() : QStringLiteral("s")) + fit
        + QStringLiteral(" Drag to reorder. Which page the bar shows is on Bar System.");
}

// Repeats of an id are numbered from their second occurrence, so every row id is distinct. For
// example, cards A, B, A give "A", "B", "A#2".
QStringList DiveVezPageView::rowIds(const QList<Card> &cards)
{
    QStringList ids;
    QHash<QString, int> seen;
    for (const Card &card : cards) {
        const int n = ++seen[card.id];
        ids << (n == 1 ? card.id : card.id + QLatin1Char('#') + QString::number(n));
    }
    return ids;
}

const DiveVezPageView::Card *DiveVezPageView::shownCard(const QString &rowId) const
{
    // The ids are recomputed on each call, which is linear in the list. The returned pointer
    // points into m_state.shownCards and holds only until the next refresh replaces m_state.
    const qsizetype at = rowIds(m_state.shownCards).indexOf(rowId);
    return at < 0 ? nullptr : &m_state.shownCards.at(at);
}

QWidget *DiveVezPageView::cardRow(const QString &rowId) const
{
    return m_rows->findChild<QWidget *>(QStringLiteral("card-") + rowId);
}

QWidget *DiveVezPageView::buildCardRow(const QString &rowId)
{
    const Card *found = shownCard(rowId);
    // A row id with no card still yields a row, built from a default Card.
    const Card card = found ? *found : Card{};
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("card-") + rowId);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(DesignKit::Spacing::regular);
    line->addWidget(new CardIcon(CardIcon::Card{card.title, card.icon, card.imageURL}, 18, row));
    auto *title = new QLabel(card.title, row);
    title->setObjectName(QStringLiteral("cardTitle"));
    title->setTextFormat(Qt::PlainText);
    line->addWidget(title);
    // Cards that depend on this computer get a small bolt symbol with an explanatory tooltip.
    if (card.needsMac) {
        auto *live = new SymbolView(u"bolt.horizontal"_symbol, DesignKit::ColorRole::secondaryLabel, 14, row);
        live->setObjectName(QStringLiteral("liveFromThisComputer"));
        live->setToolTip(QStringLiteral("Live from this computer: updates only while Quillmor runs"));
        live->setAccessibleName(QStringLiteral("Live from this computer"));
        line->addWidget(live);
    }
    if (card.id == kWeatherCardId) {
        auto *tag = new Tag(QStringLiteral("Needs a key"), StatusKind::attention, row);
        tag->setObjectName(QStringLiteral("needsKey"));
        // Visibility here is the state at build time; refresh updates it on kept rows.
        tag->setVisible(m_state.keyEmpty);
        line->addWidget(tag);
    }
    line->addStretch(1);
    if (card.id == kClockCardIdOnPage) {
        auto *update = new QPushButton(QStringLiteral("Update Picture"), row);
        update->setObjectName(QStringLiteral("updatePicture"));
        update->setToolTip(QStringLiteral("Draw today's weather and date on the clock card again and upload it"));
        update->setEnabled(m_state.published);
        // The click asks the model to redraw and upload the cover, then reloads the preview's
        // image at once.
        connect(update, &QPushButton::clicked, this, [this] {
            if (m_actions.refreshCover)
                m_actions.refreshCover();
            reloadCover();
        });
        line->addWidget(update);
    }
    // Like the menu entry, the remove mark resolves the row id when clicked, not when built.
    line->addWidget(new RemoveMark(card.title, [this, rowId] {
        if (const Card *shown = shownCard(rowId))
            remove(*shown);
    }, row));
    return row;
}

void DiveVezPageView::rebuildAddMenu()
{
    QMenu *menu = m_add->menu();
    // The menu is rebuilt from scratch on each refresh, so candidates that are now on the page
    // disappear.
    menu->clear();
    for (const Candidate &candidate : std::as_const(m_state.candidates)) {
        const QString title = candidate.card.title + (candidate.enabled ? QString() : QStringLiteral(" (no RuvuzIvod found)"));
        QAction *item = menu->addAction(SymbolIcons::icon(candidate.card.icon), DesignKit::mnemonicFree(title));
        item->setObjectName(QStringLiteral("add-") + candidate.card.id);
        item->setEnabled(candidate.enabled);
        item->setToolTip(candidate.card.note);
        const QString id = candidate.card.id;
        // The id is captured by value, but m_state is read at click time, so the new id is
        // appended to the stored list as it stands then.
        connect(item, &QAction::triggered, this, [this, id] {
            if (m_actions.storeCards)
                m_actions.storeCards(m_state.storedCards + QStringList{id});
        });
    }
    menu->setToolTipsVisible(true);
    // With no candidates left, the button is disabled and its tooltip explains why.
    m_add->setEnabled(!m_state.candidates.isEmpty());
    m_add->setToolTip(m_state.candidates.isEmpty() ? QStringLiteral("Every card is on the page.") : QString());
}

void DiveVezPageView::publish()
{
    // publish is public and can be called directly, so it checks the same enable state as the
    // action.
    if (!m_publish->isEnabled())
        return;
    // Publishing skips confirmation only after an earlier publish, with the bar's pages known and
    // none of them to be removed.
    if (m_state.published && m_state.pagesKnown && m_state.foreignPages.isEmpty()) {
        if (m_actions.publish)
            m_actions.publish();
        return;
    }
    // Only one confirmation at a time. The QPointer goes null once the dialog deletes itself on
    // close, which allows a new one.
    if (m_confirmation)
        return;
    // Known pages give a confirmation that lists the pages it would remove and then publishes;
    // unknown pages give one that offers to read them again.
    m_confirmation = m_state.pagesKnown ? new PublishConfirmation(m_state.foreignPages, m_actions.publish, this)
                                        : new PublishConfirmation(m_actions.refreshPages, this);
    m_confirmation->setAttribute(Qt::WA_DeleteOnClose);
    m_confirmation->open();
}

void DiveVezPageView::reloadCover()
{
    if (m_actions.drawCover)
        m_cover.reload(m_actions.drawCover);
}

QStringList DiveVezPageView::movedCards(const QStringList &stored, const QList<Card> &shown, const QList<int> &sources, int destination)
{
    // Equal sizes mean shown indexes are taken to line up with stored ones, so the move applies
    // directly to the stored list.
    if (shown.size() == stored.size()) {
        QStringList moved = stored;
        moveOffsets(moved, sources, destination);
        return moved;
    }
    // Otherwise the move is done on the shown ids, and the stored ids not matched are appended.
    // removeOne takes one copy per shown id, so duplicates keep their count. For example, stored
    // A, X, B with X having no card, and a move that puts B first, gives B, A, then X.
    QStringList ids;
    for (const Card &card : shown)
        ids << card.id;
    moveOffsets(ids, sources, destination);
    QStringList hidden = stored;
    for (const QString &id : std::as_const(ids))
        hidden.removeOne(id);
    return ids + hidden;
}

void DiveVezPageView::moveCards(const QList<int> &sources, int destination)
{
    if (m_actions.storeCards)
        m_actions.storeCards(movedCards(m_state.storedCards, m_state.shownCards, sources, destination));
}

void DiveVezPageView::remove(const Card &card)
{
    const QStringList old = m_state.storedCards;
    QStringList kept = old;
    // removeAll drops every copy of the id, not only the row that was clicked. The undo gets the
    // full list from before the removal.
    kept.removeAll(card.id);
    if (m_actions.storeCards)
        m_actions.storeCards(kept);
    if (m_actions.registerUndo)
        m_actions.registerUndo(this, old, QStringLiteral("Remove ") + card.title);
}
