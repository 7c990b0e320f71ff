/*
 * Builds the cube cards page: a list of every card kind on the left and, for the selected kind, a
 * header with a preview tile, title, description, redraw button, list switch and cube status,
 * above that kind's own settings pane. Each State the binding delivers reaches showState, which
 * refills the list, the header and the settings pane. User input never edits the State; it goes
 * out through Actions. The tile only mirrors the page's PreviewModel, which reload() redraws when
 * the page is shown, when the selected kind changes, when Redraw is pressed, and when
 * followPreview reports a change.
 */
#include "cube/pages/CubeCardsView.h"

#include "cube/CubeArea.h"
#include "cube/pages/CardSettingsSections.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "views/FormSection.h"
#include "views/PreviewModel.h"
#include "views/ScrollingForm.h"
#include "views/labels/Spinner.h"
#include "views/labels/StatusLabel.h"
#include "views/library/LibraryLayout.h"
#include "views/library/LibraryList.h"
#include "views/library/LibraryListModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
constexpr int kCubeCardTileSide = 176;
// The picture sits inside the tile with an even border: (176 − 160) / 2 = 8 pixels on each side,
// the inset paintEvent computes.
constexpr int kCubeCardPictureSide = 160;
constexpr qreal kCubeCardTileRadius = 10;
constexpr qreal kCubeCardPictureRadius = 6;
constexpr int kCubeCardHeaderGap = 18;
constexpr int kCubeCardColumnGap = 8;
constexpr int kCubeCardTitleIconSide = 22;

// The preview of the selected card on black: its picture, a spinner while the first one is
// drawn, or a dash when there is none.
class CubeCardPreviewTile : public QWidget
{
public:
    // Keeps a reference to the model, not a copy, so the model must outlive the tile; shows()
    // reads it on every paint and every signal.
    CubeCardPreviewTile(const PreviewModel &preview, QWidget *parent)
        : QWidget(parent)
        , m_preview(preview)
        , m_spinner(new Spinner(this))
    {
        setFixedSize(kCubeCardTileSide, kCubeCardTileSide);
        const QSize spin = m_spinner->sizeHint();
        // Centres the spinner in the tile: with a side of 176 and a 32 × 32 size hint it lands at
        // (72, 72).
        m_spinner->setGeometry(QRect(QPoint((width() - spin.width()) / 2, (height() - spin.height()) / 2), spin));
        // Clears the spinner's own accessible name, so the tile's name, set in showState, is what
        // describes the preview.
        m_spinner->setAccessibleName(QString());
        // Sets the spinner's visibility from the model's current state at once, before any change
        // signal arrives.
        showPreview();
    }

    CubeCardsView::TileShows shows() const
    {
        // A picture wins over loading, so during a redraw the previous picture stays on screen;
        // the spinner appears only while no picture exists yet.
        if (m_preview.image())
            return CubeCardsView::TileShows::picture;
        return m_preview.loading() ? CubeCardsView::TileShows::spinner : CubeCardsView::TileShows::dash;
    }

    void showPreview()
    {
        // Only the spinner is a child widget; the picture and the dash are painted, so update()
        // schedules their repaint.
        m_spinner->setVisible(shows() == CubeCardsView::TileShows::spinner);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), kCubeCardTileRadius, kCubeCardTileRadius);
        // The black rounded square is painted in every case; the spinner child draws over it.
        painter.fillPath(tile, Qt::black);
        switch (shows()) {
        case CubeCardsView::TileShows::picture: {
            const int inset = (kCubeCardTileSide - kCubeCardPictureSide) / 2;
            const QRectF target(inset, inset, kCubeCardPictureSide, kCubeCardPictureSide);
            QPainterPath clip;
            clip.addRoundedRect(target, kCubeCardPictureRadius, kCubeCardPictureRadius);
            // Clips to the picture's smaller rounded corners, so the image's square corners do not
            // show against the black tile.
            painter.setClipPath(clip);
            painter.drawImage(target, *m_preview.image());
            break;
        }
        case CubeCardsView::TileShows::dash: {
            QColor white(Qt::white);
            white.setAlphaF(0.6f);
            painter.setPen(white);
            QFont font = DesignKit::font(DesignKit::FontRole::title3);
            painter.setFont(font);
            painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("—"));
            break;
        }
        case CubeCardsView::TileShows::spinner:
            // Nothing more to paint: the visible Spinner child draws itself.
            break;
        }
    }

private:
    const PreviewModel &m_preview;
    Spinner *m_spinner;
};

// The kind's id in the list.
QString cubeCardRowId(Theme kind)
{
    // The list's row ids, setSelectedId in showState and the lookup in the selection handler all
    // come from this function, so they agree on which row is which kind.
    return kind.rawValue();
}

} // namespace

// ---- What the page shows

bool CubeCardsView::State::full() const
{
    // packageCards counts coins expanded, so a coin card with several coins takes several places.
    // At or above maxCubeCards, no card can be added.
    return packageCards >= CubeArea::maxCubeCards;
}

CubeCardsView::CubeLine CubeCardsView::cubeLine(bool sent, bool offline, const QString &lastUpload)
{
    // Worked cases: sent, online and a summary starting with "accepted" gives ok. Not sent gives
    // the not-sent line, offline or not. Sent but offline, or sent with any other summary, gives
    // the did-not-arrive line.
    if (sent && !offline && lastUpload.startsWith(QLatin1String("accepted")))
        return {QStringLiteral("On the cube."), StatusKind::ok};
    if (!sent)
        return {QStringLiteral("In the cube's list, not sent yet."), StatusKind::attention};
    return {QStringLiteral("In the cube's list; the last send did not arrive."), StatusKind::attention};
}

QString CubeCardsView::description(Theme kind)
{
    // The five coin kinds share one text; a kind not handled here gets an empty description.
    switch (kind.kind()) {
    case Theme::weather:
        return QStringLiteral("The weather now, from Open-Meteo (free, no key).");
    case Theme::music:
        return QStringLiteral("What Music is playing, with the album art.");
    case Theme::claude:
        return QStringLiteral("Claude Code: tokens today, against your own daily budget, and which sessions wait for you. "
                              "A snapshot, redrawn every 5 minutes at most.");
    case Theme::crypto:
    case Theme::crypto2:
    case Theme::crypto3:
    case Theme::crypto4:
    case Theme::crypto5:
        return QStringLiteral("Up to five coins, each its own card: the price, today's range and chart (CoinGecko, no key).");
    case Theme::calendar:
        return QStringLiteral("Your next events from the calendars you choose, in their colours.");
    case Theme::picture:
        return QStringLiteral("A picture of your own, scaled to the cube's 240 × 240 screen.");
    case Theme::date:
        return QStringLiteral("Today's date: weekday, day, month and year.");
    default:
        return QString();
    }
}

QString CubeCardsView::fullText()
{
    return QStringLiteral("The cube is full (%1 cards). Remove one on the DezeRude page.").arg(CubeArea::maxCubeCards);
}

QList<LibraryListItem> CubeCardsView::listItems(const State &state)
{
    // The header row comes first, then one row per library kind in library order. Only kinds in
    // state.listed get the check.
    QList<LibraryListItem> items{LibraryListItem::header(QStringLiteral("For the DezeRude"))};
    for (const Theme kind : Theme::library()) {
        LibraryRow row;
        row.id = cubeCardRowId(kind);
        row.title = kind.title();
        row.fallbackSymbol = kind.icon();
        if (state.listed.contains(kind))
            row.check = LibraryRow::Check{QStringLiteral("On the cube"), QStringLiteral("on the cube")};
        items << LibraryListItem::of(row);
    }
    return items;
}

// ---- The page

CubeCardsView::CubeCardsView(Binding binding, QWidget *parent)
    : PageView(NavItem::cubeCards, parent)
    , m_actions(std::move(binding.actions))
    , m_view(this, [this] { showState(); })
    , m_preview(new PreviewModel(this))
    , m_list(new LibraryList)
    , m_tile(nullptr)
    , m_icon(new QLabel)
    , m_title(new QLabel)
    , m_description(new QLabel)
    , m_redraw(new QPushButton(QStringLiteral("Redraw Preview")))
    , m_switch(new QCheckBox(QStringLiteral("Show on cube")))
    , m_cubeRow(new QWidget)
    , m_cubeStatus(new StatusLabel(QString(), StatusKind::attention))
    , m_open(new QPushButton(QStringLiteral("Open DezeRude")))
    , m_full(new StatusLabel(fullText(), StatusKind::info))
    , m_settingsSlot(new QVBoxLayout)
{
    setSubtitle(QStringLiteral("Pictures this computer draws for the DezeRude"));
    m_list->setObjectName(QStringLiteral("cubeCardKinds"));

    // The detail pane scrolls: the header, then the settings slot, then a stretch that keeps both
    // at the top.
    auto *detailPane = new QWidget;
    QVBoxLayout *form = ScrollingForm::install(detailPane);
    form->addWidget(buildHeader());
    m_settingsSlot->setContentsMargins(0, 0, 0, 0);
    form->addLayout(m_settingsSlot);
    form->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new LibraryLayout(nullptr, m_list, detailPane));
    connectRequests();

    // What redraws the page; a new kind also draws the preview again, and so does a change
    // of what the preview draws from.
    if (m_actions.followPreview)
        m_actions.followPreview(this, [this] { reload(); });
    // Binding comes last, once every widget and connection that showState uses is in place.
    m_view.bind(binding);
}

// The header section: preview, title, description and redraw; the switch; the state.
FormSection *CubeCardsView::buildHeader()
{
    auto *header = new FormSection;
    header->setFooter(QStringLiteral("The cube gets a new picture every 5 minutes at most, so these cards show slow-changing things."));
    auto *top = new QHBoxLayout;
    top->setSpacing(kCubeCardHeaderGap);
    // m_tile is declared as a plain QWidget, but it is set only here, to this tile; tileShows
    // relies on that when it casts back.
    auto *tile = new CubeCardPreviewTile(*m_preview, header);
    m_tile = tile;
    m_tile->setObjectName(QStringLiteral("cubeCardPreview"));
    // Both model signals feed one slot, because what the tile shows depends on the image and on
    // loading together.
    connect(m_preview, &PreviewModel::imageChanged, tile, &CubeCardPreviewTile::showPreview);
    connect(m_preview, &PreviewModel::loadingChanged, tile, &CubeCardPreviewTile::showPreview);
    top->addWidget(m_tile, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(kCubeCardColumnGap);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(DesignKit::Spacing::regular);
    titleRow->addWidget(m_icon);
    m_title->setTextFormat(Qt::PlainText);
    QFont bold = DesignKit::font(DesignKit::FontRole::title3);
    bold.setBold(true);
    m_title->setFont(bold);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);
    m_description->setTextFormat(Qt::PlainText);
    m_description->setWordWrap(true);
    DesignKit::style(m_description, DesignKit::ColorRole::secondaryLabel);
    column->addWidget(m_description);
    m_redraw->setToolTip(DesignKit::toolTip(QStringLiteral("Draw the card again with the current settings")));
    auto *redrawRow = new QHBoxLayout;
    redrawRow->addWidget(m_redraw);
    redrawRow->addStretch(1);
    column->addLayout(redrawRow);
    column->addStretch(1);
    top->addLayout(column, 1);
    header->addRow(top);

    m_switch->setObjectName(QStringLiteral("showOnCube"));
    header->addRow(m_switch);
    // The status and the Open button share one row widget, so showState can hide both at once
    // through m_cubeRow.
    auto *cubeLine = new QHBoxLayout(m_cubeRow);
    cubeLine->setContentsMargins(0, 0, 0, 0);
    cubeLine->addWidget(m_cubeStatus, 1, Qt::AlignVCenter);
    cubeLine->addWidget(m_open);
    header->addRow(m_cubeRow);
    header->addRow(m_full);
    return header;
}

// The user's requests.
void CubeCardsView::connectRequests()
{
    connect(m_list, &LibraryList::rowChosen, this, [this](const QString &id) {
        // Ids that name no kind are ignored. For a kind, the list's selection then follows the
        // State that comes back through showState.
        if (const std::optional<Theme> kind = Theme::fromRawValue(id))
            ask(m_actions.select, *kind);
    });
    // A selection the user empties comes back: the kind stays selected.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // When the user empties the selection, the state's selected row is selected again, so the
        // list and the details never disagree.
        const QModelIndex row = m_list->listModel()->indexOf(cubeCardRowId(m_view.state().selected));
        if (row.isValid() && !m_list->selectionModel()->isSelected(row))
            m_list->selectionModel()->select(row, QItemSelectionModel::ClearAndSelect);
    });
    connect(m_redraw, &QPushButton::clicked, this, &CubeCardsView::reload);
    // Connected to clicked, not toggled, so showState's setChecked does not call turnSwitch again.
    connect(m_switch, &QCheckBox::clicked, this, &CubeCardsView::turnSwitch);
    connect(m_open, &QPushButton::clicked, this, [this] { ask(m_actions.openCubePage); });
}

CubeCardsView::~CubeCardsView() = default;

void CubeCardsView::showEvent(QShowEvent *event)
{
    PageView::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window.
    // Only a show from within the app, such as switching to this page, draws the preview again.
    if (!event->spontaneous())
        reload();
}

void CubeCardsView::reload()
{
    // Without a loader, the model keeps whatever it shows.
    if (m_actions.drawPreview)
        m_preview->reload(m_actions.drawPreview);
}

CubeCardsView::TileShows CubeCardsView::tileShows() const
{
    // m_tile is only ever the CubeCardPreviewTile made in buildHeader, which is what makes this
    // cast hold.
    return static_cast<const CubeCardPreviewTile *>(m_tile)->shows();
}

void CubeCardsView::showState()
{
    const State &s = m_view.state();
    m_list->setItems(listItems(s));
    m_list->setSelectedId(cubeCardRowId(s.selected));

    const Theme kind = s.selected;
    m_icon->setPixmap(SymbolIcons::icon(kind.icon()).pixmap(kCubeCardTitleIconSide, kCubeCardTitleIconSide));
    m_title->setText(kind.title());
    m_description->setText(description(kind));
    m_tile->setAccessibleName(QStringLiteral("Preview of ") + kind.title());

    // Worked case: with packageCards at the maximum and the selected kind not listed, the switch
    // is unchecked and disabled, and the full note shows.
    m_switch->setChecked(s.isListed());
    m_switch->setEnabled(s.switchEnabled());
    m_cubeRow->setVisible(s.isListed());
    m_cubeStatus->setText(s.cube.text);
    m_cubeStatus->setKind(s.cube.kind);
    // The full note appears only for an unlisted kind on a full package, matching the disabled
    // switch.
    m_full->setVisible(!s.isListed() && s.full());
    showSettingsFor(kind);
    // The first showing draws the preview when the page comes on screen.
    if (const std::optional<Theme> before = std::exchange(m_shownKind, kind); before && *before != kind)
        reload();
}

void CubeCardsView::showSettingsFor(Theme kind)
{
    // Keeps the pane while the kind stays, so a refreshed State does not rebuild the settings the
    // user is editing.
    if (m_settingsPane && m_settingsPane->kind() == kind)
        return;
    // Deleting the old pane also takes it out of m_settingsSlot; deleting null does nothing.
    delete m_settingsPane;
    // With no settingsPane action, or when it returns null, the slot stays empty.
    m_settingsPane = m_actions.settingsPane ? m_actions.settingsPane(kind) : nullptr;
    if (m_settingsPane)
        m_settingsSlot->addWidget(m_settingsPane);
}

void CubeCardsView::turnSwitch(bool on)
{
    const Theme kind = m_view.state().selected;
    if (!on) {
        // Turning off needs no follow-up here: the removal comes back as a new State.
        ask(m_actions.remove, kind);
        return;
    }
    // Nothing changes when the package was full meanwhile: the switch then shows the list
    // as it is.
    ask(m_actions.add, kind, this, [self = QPointer<CubeCardsView>(this)] {
        if (self)
            self->m_view.refresh();
    });
}
