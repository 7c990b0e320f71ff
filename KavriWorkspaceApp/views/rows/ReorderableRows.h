#pragma once

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;
class QVBoxLayout;
class ReorderableRow;

// The words for the two directions of a move, the one toward the start of the list first.
struct MoveDirections {
    QString towardStart = QStringLiteral("Up");
    QString towardEnd = QStringLiteral("Down");
};

// The one list in which the user puts things in order: a row per item, each led by a grip.
// Rows are moved by dragging one onto the upper or lower half of another (an accent line
// shows where it lands), by the two Move entries of a row's context menu, by Alt+Up and
// Alt+Down, or by the two move actions offered to assistive technology. The list never
// reorders anything itself: it reports each move through moveRequested, and the owner applies
// it (moveOffsets) and passes the new order back through setItems.
class ReorderableRows : public QWidget
{
    Q_OBJECT
public:
    // Builds the content of the row for (offset, id) once; the row keeps it while its id stays.
    using RowBuilder = std::function<QWidget *(int offset, const QString &id)>;
    // Adds the owner's entries to a row's context menu after the two move entries.
    using MenuBuilder = std::function<void(QMenu *menu, int offset, const QString &id)>;

    ReorderableRows(MoveDirections directions, RowBuilder row, MenuBuilder menu = {}, QWidget *parent = nullptr);
    ~ReorderableRows() override;

    // The items' identifiers in their current order; identifiers are unique.
    void setItems(const QStringList &ids);
    QStringList items() const { return m_ids; }
    MoveDirections directions() const { return m_directions; }

    // Moves the row at `index` one step (-1 toward the start, +1 toward the end).
    void step(int index, int delta);

    // Drag state, for the rows and for a look from outside.
    std::optional<QString> dragged() const { return m_dragged; }
    std::optional<int> draggedIndex() const;
    std::optional<int> insertAt() const { return m_insertAt; }
    // Whether the insertion line shows at offset `i`.
    bool showsLine(int i) const;
    QWidget *insertionLine() const;

    ReorderableRow *row(int index) const;
    // A new context menu for the row at `index`; the caller pops it up and owns it.
    QMenu *contextMenu(int index, QWidget *parent);

Q_SIGNALS:
    // The owner's move, with the semantics of moveOffsets.
    void moveRequested(const QList<int> &sources, int destination);

private:
    friend class ReorderableRow;
    void beginDrag(const QString &id);
    void dragMoved(QPoint position);
    void finishDrag(QPoint position);
    // The insertion offset for a pointer at `position` (in the list's coordinates): before
    // the row under it when in its upper half, after it otherwise; none off the rows.
    std::optional<int> targetAt(QPoint position) const;
    void setInsertAt(std::optional<int> insertAt);
    void placeLine();

    MoveDirections m_directions;
    RowBuilder m_buildRow;
    MenuBuilder m_buildMenu;
    QVBoxLayout *m_layout;
    QStringList m_ids;
    QHash<QString, QPointer<ReorderableRow>> m_rows;
    std::optional<QString> m_dragged;
    std::optional<int> m_insertAt;
    QWidget *m_line;
};
