#include "cube/pages/CubeCardsSection.h"

#include "cube/CubeArea.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "views/FormSection.h"
#include "views/labels/Tag.h"
#include "views/rows/OffsetMove.h"
#include "views/rows/RemoveMark.h"
#include "views/rows/ReorderableRows.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace {
constexpr int kCubeCardsPositionWidth = 16;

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

CubeCardsSection::CubeCardsSection(Binding binding, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(binding.actions))
    , m_view(this, [this] { showState(); })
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
    connect(m_rows, &ReorderableRows::moveRequested, this,
            [this](const QList<int> &sources, int destination) { ask(m_actions.move, sources, destination); });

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

    m_view.bind(binding);
}

CubeCardsSection::~CubeCardsSection() = default;

QWidget *CubeCardsSection::row(const QString &id) const
{
    return m_rows->findChild<QWidget *>(QStringLiteral("cubeCard-") + id);
}

std::optional<CubeCardsSection::Row> CubeCardsSection::rowState(const QString &id) const
{
    for (const Row &row : m_view.state().rows) {
        if (row.id == id)
            return row;
    }
    return std::nullopt;
}

void CubeCardsSection::showState()
{
    const State &s = m_view.state();
    QStringList ids;
    for (const Row &row : s.rows)
        ids << row.id;
    m_empty->setVisible(s.rows.isEmpty());
    m_rows->setVisible(!s.rows.isEmpty());
    m_rows->setItems(ids);
    // Rows keep their content while their id stays: bring what follows the state along.
    for (qsizetype i = 0; i < s.rows.size(); ++i) {
        if (QWidget *content = row(s.rows.at(i).id))
            fillRow(content, int(i) + 1, s.rows.at(i));
    }
    m_section->setFooter(footerText(s.slotsUsed));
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
    connect(settings, &QPushButton::clicked, this, [this, kind] { ask(m_actions.openSettings, kind); });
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
    const State &s = m_view.state();
    for (const Theme kind : s.addable) {
        QAction *item = menu->addAction(SymbolIcons::icon(kind.icon()), kind.title());
        item->setObjectName(QStringLiteral("add-") + kind.rawValue());
        connect(item, &QAction::triggered, this, [this, kind] { add(kind); });
    }
    m_add->setEnabled(!s.full);
    m_add->setToolTip(s.full ? QStringLiteral("The cube holds %1 cards").arg(CubeArea::maxCubeCards) : QString());
}

void CubeCardsSection::remove(Theme kind)
{
    ask(m_actions.remove, kind, this);
}

void CubeCardsSection::add(Theme kind)
{
    ask(m_actions.add, kind, this);
}
