#include "cube/CubeCardsSection.h"

#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "cube/CryptoStats.h"
#include "cube/CubeArea.h"
#include "cube/CubeCardsView.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "mainwindow/ContentView.h"
#include "publishing/SettingUndo.h"
#include "views/FormSection.h"
#include "views/OffsetMove.h"
#include "views/RemoveMark.h"
#include "views/ReorderableRows.h"
#include "views/Tag.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {
constexpr int kCubeCardsPositionWidth = 16;

bool cubeCardsIsExtraCoin(Theme kind)
{
    return kind == Theme::crypto2 || kind == Theme::crypto3 || kind == Theme::crypto4 || kind == Theme::crypto5;
}

// The indices of `stored` that the displayed cards `shown` came from. An entry is left out
// for what its raw value names, so equal raw values share one fate and the first match is
// the right one.
QList<qsizetype> cubeCardsShownIndices(const QStringList &stored, const QList<Theme> &shown)
{
    QList<qsizetype> indices;
    qsizetype next = 0;
    for (qsizetype i = 0; i < stored.size() && next < shown.size(); ++i) {
        if (stored.at(i) == shown.at(next).rawValue()) {
            indices << i;
            ++next;
        }
    }
    return indices;
}
} // namespace

CubeCardsSection::State CubeCardsSection::stateOf(const AppModel &model, const AppSettings &settings)
{
    const CubeArea &cube = model.cube();
    const QList<Theme> cards = settings.vivoCards();
    const QList<Theme> package = settings.cubePackageCards();
    const QStringList coins = settings.cryptoCoinsConfigured();
    const qsizetype sent = cube.vivoLayerNames().size();
    const int shown = cube.vivoLayerShowing() ? *cube.vivoLayerShowing() : cube.vivoLayerIndex() + 1;
    // Nothing is marked before a package went out from here, nor for a card beyond it.
    const bool marks = sent > 0 && shown >= 1 && shown <= sent;

    QStringList symbols;
    for (const QString &coin : coins)
        symbols << CryptoStats::symbol(coin);
    const QString coinText = symbols.join(QStringLiteral(", ")) + QStringLiteral(" · ") + QString::number(coins.size())
        + QStringLiteral(" card") + (coins.size() == 1 ? QString() : QStringLiteral("s"));

    State s;
    QHash<Theme, int> seen;
    qsizetype slot = 0;
    for (const Theme kind : cards) {
        Row row;
        row.kind = kind;
        row.id = kind.rawValue() + QLatin1Char('#') + QString::number(++seen[kind]);
        // The row's slots: its own entry of the package and, for the coin card, the extra
        // coin cards it expands into. A row past the sixth slot has none.
        if (slot < package.size() && package.at(slot) == kind) {
            row.firstSlot = int(++slot);
            if (kind == Theme::crypto) {
                while (slot < package.size() && cubeCardsIsExtraCoin(package.at(slot)))
                    ++slot;
            }
            row.lastSlot = int(slot);
        }
        row.showing = marks && shown >= row.firstSlot && shown <= row.lastSlot;
        row.needsPicture = kind == Theme::picture && settings.vivoPicturePath().isEmpty();
        if (kind == Theme::crypto) {
            row.needsCoins = coins.isEmpty();
            row.coins = coins.isEmpty() ? QString() : coinText;
        }
        s.rows << row;
    }
    s.slotsUsed = int(package.size());
    for (const Theme kind : Theme::library()) {
        if (!cards.contains(kind))
            s.addable << kind;
    }
    s.full = package.size() >= CubeArea::maxCubeCards;
    return s;
}

QStringList CubeCardsSection::movedThemes(const QStringList &stored, const QList<Theme> &shown, const QList<int> &sources,
                                          int destination)
{
    const QList<qsizetype> indices = cubeCardsShownIndices(stored, shown);
    QStringList entries;
    for (const qsizetype i : indices)
        entries << stored.at(i);
    moveOffsets(entries, sources, destination);
    QStringList moved = stored;
    for (qsizetype k = 0; k < indices.size(); ++k)
        moved[indices.at(k)] = entries.at(k);
    return moved;
}

QString CubeCardsSection::footerText(int slotsUsed)
{
    return QString::number(slotsUsed) + QStringLiteral(" of ") + QString::number(CubeArea::maxCubeCards)
        + QStringLiteral(" slots used. Drag to reorder.");
}

CubeCardsSection::CubeCardsSection(AppModel &model, AppSettings &settings, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_settings(settings)
    , m_section(new FormSection(QStringLiteral("Cards on the cube"), this))
    , m_empty(new QLabel(QStringLiteral("No cards yet. Add one below."), this))
    , m_rows(nullptr)
    , m_add(new QToolButton(this))
{
    setObjectName(QStringLiteral("cubeCards"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_section);

    m_empty->setObjectName(QStringLiteral("noCards"));
    DesignKit::style(m_empty, DesignKit::ColorRole::secondaryLabel);
    m_rows = new ReorderableRows(
        MoveDirections{QStringLiteral("Up"), QStringLiteral("Down")}, [this](int, const QString &id) { return buildRow(id); },
        [this](QMenu *menu, int, const QString &id) {
            menu->addSeparator();
            menu->addAction(QStringLiteral("Remove"), this, [this, id] {
                if (const std::optional<Row> row = rowState(id))
                    remove(row->kind);
            });
        },
        this);
    m_rows->setObjectName(QStringLiteral("cubeCardRows"));
    connect(m_rows, &ReorderableRows::moveRequested, this, &CubeCardsSection::move);

    m_add->setObjectName(QStringLiteral("addCubeCard"));
    m_add->setText(QStringLiteral("Add a Card"));
    m_add->setIcon(SymbolIcons::icon(u"plus"_symbol));
    m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_add->setPopupMode(QToolButton::InstantPopup);
    m_add->setMenu(new QMenu(m_add));
    m_section->addRow(m_empty);
    m_section->addRow(m_rows);
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(m_add);
    addRow->addStretch(1);
    m_section->addRow(addRow);

    const CubeArea &cube = m_model.cube();
    // The shown card number also follows vivoLayerIndex, which has no signal of its own: it
    // changes only beside the sends' and the switches' published values.
    for (auto signal : {&CubeArea::vivoLayerShowingChanged, &CubeArea::vivoLayerNamesChanged, &CubeArea::cubeProgressChanged,
                        &CubeArea::lastCubeSentAtChanged})
        connect(&cube, signal, this, &CubeCardsSection::showState);
    for (auto signal : {&AppSettings::vivoThemesChanged, &AppSettings::cryptoCoinsChanged, &AppSettings::vivoPicturePathChanged})
        connect(&m_settings, signal, this, &CubeCardsSection::showState);
    showState();
}

CubeCardsSection::~CubeCardsSection() = default;

QWidget *CubeCardsSection::row(const QString &id) const
{
    return m_rows->findChild<QWidget *>(QStringLiteral("cubeCard-") + id);
}

std::optional<CubeCardsSection::Row> CubeCardsSection::rowState(const QString &id) const
{
    for (const Row &row : m_state.rows) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

void CubeCardsSection::showState()
{
    m_state = stateOf(m_model, m_settings);
    QStringList ids;
    for (const Row &row : std::as_const(m_state.rows))
        ids << row.id;
    m_empty->setVisible(m_state.rows.isEmpty());
    m_rows->setVisible(!m_state.rows.isEmpty());
    m_rows->setItems(ids);
    // Rows keep their content while their id stays: bring what follows the state along.
    for (qsizetype i = 0; i < m_state.rows.size(); ++i) {
        if (QWidget *content = row(m_state.rows.at(i).id))
            fillRow(content, int(i) + 1, m_state.rows.at(i));
    }
    m_section->setFooter(footerText(m_state.slotsUsed));
    rebuildAddMenu();
}

QWidget *CubeCardsSection::buildRow(const QString &id)
{
    const Row state = rowState(id).value_or(Row{});
    const Theme kind = state.kind;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("cubeCard-") + id);
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(DesignKit::Spacing::regular);

    auto *position = new QLabel(content);
    position->setObjectName(QStringLiteral("position"));
    position->setFixedWidth(kCubeCardsPositionWidth);
    DesignKit::style(position, DesignKit::FontRole::calloutMonospaced, DesignKit::ColorRole::secondaryLabel);
    line->addWidget(position);

    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(DesignKit::Spacing::compact);
    titleLine->addWidget(new SymbolView(kind.icon(), DesignKit::ColorRole::label, 14, content));
    auto *title = new QLabel(kind.title(), content);
    title->setObjectName(QStringLiteral("title"));
    title->setTextFormat(Qt::PlainText);
    titleLine->addWidget(title);
    line->addLayout(titleLine);

    if (kind == Theme::picture) {
        auto *picture = new Tag(QStringLiteral("Choose a picture"), StatusKind::attention, content);
        picture->setObjectName(QStringLiteral("choosePicture"));
        line->addWidget(picture);
    }
    if (kind == Theme::crypto) {
        auto *coins = new QLabel(content);
        coins->setObjectName(QStringLiteral("coins"));
        coins->setTextFormat(Qt::PlainText);
        DesignKit::style(coins, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
        line->addWidget(coins);
        auto *choose = new Tag(QStringLiteral("Choose coins"), StatusKind::attention, content);
        choose->setObjectName(QStringLiteral("chooseCoins"));
        line->addWidget(choose);
    }
    line->addStretch(1);

    auto *showing = new Tag(QStringLiteral("Showing"), StatusKind::info, content);
    showing->setObjectName(QStringLiteral("showing"));
    showing->setToolTip(DesignKit::toolTip(QStringLiteral("The card the cube shows right now")));
    line->addWidget(showing);

    auto *settings = new QPushButton(QStringLiteral("Settings"), content);
    settings->setObjectName(QStringLiteral("settings"));
    settings->setFlat(true);
    settings->setAutoDefault(false);
    settings->setToolTip(DesignKit::toolTip(QStringLiteral("Open ") + kind.title() + QStringLiteral(" in Cube Cards")));
    connect(settings, &QPushButton::clicked, this, [this, kind] {
        m_model.cube().setSelectedAddon(kind);
        m_model.setNav(NavItem::cubeCards);
    });
    line->addWidget(settings);
    line->addWidget(new RemoveMark(kind.title(), [this, kind] { remove(kind); }, content));
    return content;
}

void CubeCardsSection::fillRow(QWidget *content, int position, const Row &state) const
{
    if (auto *label = content->findChild<QLabel *>(QStringLiteral("position")))
        label->setText(QString::number(position));
    if (auto *picture = content->findChild<Tag *>(QStringLiteral("choosePicture")))
        picture->setVisible(state.needsPicture);
    if (auto *coins = content->findChild<QLabel *>(QStringLiteral("coins"))) {
        coins->setText(state.coins);
        coins->setVisible(!state.coins.isEmpty());
    }
    if (auto *choose = content->findChild<Tag *>(QStringLiteral("chooseCoins")))
        choose->setVisible(state.needsCoins);
    if (auto *showing = content->findChild<Tag *>(QStringLiteral("showing")))
        showing->setVisible(state.showing);
}

void CubeCardsSection::rebuildAddMenu()
{
    QMenu *menu = m_add->menu();
    menu->clear();
    for (const Theme kind : std::as_const(m_state.addable)) {
        QAction *item = menu->addAction(SymbolIcons::icon(kind.icon()), kind.title());
        item->setObjectName(QStringLiteral("add-") + kind.rawValue());
        connect(item, &QAction::triggered, this, [this, kind] { add(kind); });
    }
    m_add->setEnabled(!m_state.full);
    m_add->setToolTip(m_state.full ? QStringLiteral("The cube holds %1 cards").arg(CubeArea::maxCubeCards) : QString());
}

void CubeCardsSection::move(const QList<int> &sources, int destination)
{
    m_settings.setVivoThemes(movedThemes(m_settings.vivoThemes(), m_settings.vivoCards(), sources, destination));
}

void CubeCardsSection::remove(Theme kind)
{
    const QStringList old = m_settings.vivoThemes();
    m_settings.removeVivoCard(kind);
    registerUndo(ContentView::undoStackOf(this), &m_settings, &AppSettings::vivoThemes, &AppSettings::setVivoThemes, old,
                 QStringLiteral("Remove ") + kind.title());
}

void CubeCardsSection::add(Theme kind)
{
    CubeCardsView::addCard(m_model, m_settings, kind, this);
}
