/*
 * Implements one row of a ReorderableRows list: a grip and the owner's content side by side.
 * Mouse, context-menu, keyboard and accessibility input all become calls on the owning list, using
 * the index and count that setIndex last gave. The row never moves itself. A factory installed
 * once per process gives rows an accessible element that lists and performs the moves.
 */
#include "views/rows/ReorderableRow.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"
#include "views/rows/ReorderableRows.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kHandleWidth = 16;
constexpr int kHandleSymbol = 12;

// Offers a row's moves as actions of its accessible element.
class RowAccessible : public QAccessibleWidget
{
public:
    explicit RowAccessible(ReorderableRow *row)
        : QAccessibleWidget(row, QAccessible::ListItem)
    {
    }
    QStringList actionNames() const override
    {
        // The row's move names come first, followed by the widget's own actions.
        return static_cast<ReorderableRow *>(widget())->accessibleMoves() + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &name) override
    {
        auto *row = static_cast<ReorderableRow *>(widget());
        // Names the row does not offer right now, such as a move past the end, fall through to the
        // base.
        if (row->accessibleMoves().contains(name))
            row->performAccessibleMove(name);
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *rowAccessibleFactory(const QString &className, QObject *object)
{
    // Other objects get null, which leaves them to the other installed factories.
    if (className == QLatin1String("ReorderableRow") && object && object->isWidgetType())
        return new RowAccessible(static_cast<ReorderableRow *>(object));
    return nullptr;
}

void installAccessibleFactory()
{
    // The static initialiser runs the install once, however many rows are built.
    static const bool installed = [] {
        QAccessible::installFactory(rowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}
} // namespace

ReorderableRow::ReorderableRow(ReorderableRows *list, QString id, QWidget *content)
    : QWidget(list)
    , m_list(list)
    , m_id(std::move(id))
    , m_content(content)
{
    installAccessibleFactory();
    setFocusPolicy(Qt::StrongFocus);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The grip is only a cue: the whole row drags.
    auto *handle = new SymbolView(u"line.3.horizontal"_symbol, DesignKit::ColorRole::secondaryLabel, kHandleSymbol, this);
    handle->setFrame(QSize(kHandleWidth, kHandleSymbol));
    handle->setToolTip(QStringLiteral("Drag to reorder"));
    layout->addWidget(handle, 0, Qt::AlignVCenter);
    layout->addSpacing(Spacing::regular);
    if (m_content) {
        // The row adopts the content, so the content is deleted along with the row.
        m_content->setParent(this);
        layout->addWidget(m_content, 1, Qt::AlignVCenter);
    } else {
        layout->addStretch(1);
    }

    // WidgetWithChildrenShortcut lets Alt+Up and Alt+Down work while focus is inside the content
    // as well.
    auto *up = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(up, &QShortcut::activated, this, [this] { m_list->step(m_index, -1); });
    auto *down = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Down), this, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
    connect(down, &QShortcut::activated, this, [this] { m_list->step(m_index, 1); });
}

void ReorderableRow::setIndex(int index, int count)
{
    m_index = index;
    m_count = count;
}

QStringList ReorderableRow::accessibleMoves() const
{
    QStringList moves;
    // Example: at index 0 of 3 only the move toward the end is offered; at index 2 only the move
    // toward the start.
    if (m_index >= 1)
        moves << QStringLiteral("Move ") + m_list->directions().towardStart.toLower();
    if (m_index < m_count - 1)
        moves << QStringLiteral("Move ") + m_list->directions().towardEnd.toLower();
    return moves;
}

void ReorderableRow::performAccessibleMove(const QString &name)
{
    // The names are rebuilt exactly as in accessibleMoves, so they match that list.
    if (name == QStringLiteral("Move ") + m_list->directions().towardStart.toLower())
        m_list->step(m_index, -1);
    else if (name == QStringLiteral("Move ") + m_list->directions().towardEnd.toLower())
        m_list->step(m_index, 1);
}

QPoint ReorderableRow::inList(QPointF position) const
{
    return mapTo(m_list, position.toPoint());
}

void ReorderableRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press only records where it happened; a drag starts in mouseMoveEvent once the pointer
    // travels far enough.
    m_pressedAt = event->position().toPoint();
    m_dragging = false;
    event->accept();
}

void ReorderableRow::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    if (!m_dragging) {
        // Below the platform's drag distance, the press stays a click.
        if ((event->position().toPoint() - *m_pressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        setCursor(Qt::ClosedHandCursor);
        m_list->beginDrag(m_id);
    }
    // Positions are mapped into the list's coordinates, because targetAt compares them with row
    // geometries.
    m_list->dragMoved(inList(event->position()));
}

void ReorderableRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressedAt) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // The flag is read before it is reset, so finishDrag runs only after the row's own state is
    // cleared.
    const bool dragging = m_dragging;
    m_pressedAt.reset();
    m_dragging = false;
    unsetCursor();
    if (dragging)
        m_list->finishDrag(inList(event->position()));
}

void ReorderableRow::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu deletes itself on close, and popup does not block.
    QMenu *menu = m_list->contextMenu(m_index, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ReorderableRow::paintEvent(QPaintEvent *)
{
    // The row paints nothing but a focus frame, and only while it has focus.
    if (!hasFocus())
        return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}
