/*
 * Keeps one ReorderableRow per identifier in a vertical layout and reuses rows by identifier
 * across setItems calls. Drags, menu entries and step calls all become moveRequested signals with
 * moveOffsets semantics. During a drag, m_dragged names the moving item and m_insertAt holds the
 * offset under the pointer. placeLine shows the accent line at that offset unless dropping there
 * would leave the order unchanged.
 */
#include "views/rows/ReorderableRows.h"
#include "core/AppLogging.h"

#include "design/DesignKit.h"
#include "views/rows/ReorderableRow.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {
constexpr int kLineHeight = 2;
constexpr int kLineOffset = 5;

// The accent capsule that shows where a dragged row will land.
class InsertionLine : public QWidget
{
public:
    explicit InsertionLine(QWidget *parent)
        : QWidget(parent)
    {
        // Mouse events pass through the line, so clicks over it reach the rows beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedHeight(kLineHeight);
        hide();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // A radius of half the height gives the rect round ends.
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, DesignKit::color(DesignKit::ColorRole::accent, QApplication::palette(this)));
    }
};
} // namespace

ReorderableRows::ReorderableRows(MoveDirections directions, RowBuilder row, MenuBuilder menu, QWidget *parent)
    : QWidget(parent)
    , m_directions(std::move(directions))
    , m_buildRow(std::move(row))
    , m_buildMenu(std::move(menu))
    , m_layout(new QVBoxLayout(this))
    , m_line(new InsertionLine(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

ReorderableRows::~ReorderableRows() = default;

void ReorderableRows::setItems(const QStringList &ids)
{
    QStringList unique;
    // Duplicates are dropped with a warning, and the first one wins, because rows are keyed by
    // identifier.
    for (const QString &id : ids) {
        if (unique.contains(id))
            qCWarning(lcReorder) << "identifier listed twice; showing it once:" << id;
        else
            unique << id;
    }

    // Rows whose item left are removed later: one of them may be running the menu action
    // that removed it.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (unique.contains(it.key())) {
            ++it;
            continue;
        }
        // The QPointer is null if the row was already deleted elsewhere.
        if (it.value()) {
            m_layout->removeWidget(it.value());
            it.value()->hide();
            it.value()->deleteLater();
        }
        it = m_rows.erase(it);
    }

    m_ids = unique;
    for (int i = 0; i < m_ids.size(); ++i) {
        const QString &id = m_ids.at(i);
        // operator[] inserts a null QPointer for a new identifier, which the next line fills.
        QPointer<ReorderableRow> &row = m_rows[id];
        if (!row)
            row = new ReorderableRow(this, id, m_buildRow ? m_buildRow(i, id) : nullptr);
        // Removing and then inserting at i puts kept rows in the new order without rebuilding
        // them.
        m_layout->removeWidget(row);
        m_layout->insertWidget(i, row);
        row->setIndex(i, int(m_ids.size()));
        row->show();
    }
    // An insertion offset may equal the count, meaning after the last row, but no more.
    if (m_insertAt && *m_insertAt > m_ids.size())
        setInsertAt(std::nullopt);
    placeLine();
}

void ReorderableRows::step(int index, int delta)
{
    const int target = index + delta;
    // Only single steps are taken. Example: index 2 moving up gives destination 1; moving down
    // gives 4, which lands it after the old index 3 once the item itself is removed.
    if (target < 0 || target >= m_ids.size() || (delta != -1 && delta != 1))
        return;
    Q_EMIT moveRequested({index}, delta < 0 ? index - 1 : index + 2);
}

std::optional<int> ReorderableRows::draggedIndex() const
{
    if (!m_dragged)
        return std::nullopt;
    // Looked up by identifier, so it follows the item through a setItems reorder and becomes none
    // once the item is gone.
    const qsizetype index = m_ids.indexOf(*m_dragged);
    return index < 0 ? std::nullopt : std::optional<int>(int(index));
}

bool ReorderableRows::showsLine(int i) const
{
    const auto from = draggedIndex();
    // Offsets from and from+1 are the dragged row's own edges, where dropping changes nothing.
    return m_insertAt == i && from && i != *from && i != *from + 1;
}

QWidget *ReorderableRows::insertionLine() const
{
    return m_line;
}

ReorderableRow *ReorderableRows::row(int index) const
{
    if (index < 0 || index >= m_ids.size())
        return nullptr;
    return m_rows.value(m_ids.at(index));
}

QMenu *ReorderableRows::contextMenu(int index, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const int count = int(m_ids.size());
    // An out-of-range index gets an empty menu rather than null.
    if (index < 0 || index >= count)
        return menu;
    QAction *towardStart = menu->addAction(QStringLiteral("Move ") + m_directions.towardStart);
    towardStart->setEnabled(index > 0);
    connect(towardStart, &QAction::triggered, this, [this, index] { step(index, -1); });
    QAction *towardEnd = menu->addAction(QStringLiteral("Move ") + m_directions.towardEnd);
    towardEnd->setEnabled(index < count - 1);
    connect(towardEnd, &QAction::triggered, this, [this, index] { step(index, 1); });
    if (m_buildMenu)
        m_buildMenu(menu, index, m_ids.at(index));
    return menu;
}

void ReorderableRows::beginDrag(const QString &id)
{
    m_dragged = id;
    setInsertAt(std::nullopt);
}

void ReorderableRows::dragMoved(QPoint position)
{
    if (!m_dragged)
        return;
    setInsertAt(targetAt(position));
}

void ReorderableRows::finishDrag(QPoint position)
{
    const std::optional<int> target = targetAt(position);
    const std::optional<int> from = draggedIndex();
    m_dragged.reset();
    setInsertAt(std::nullopt);
    // Off this list's rows (another list, outside the window), or the item is gone: refused.
    if (!target || !from)
        return;
    // Example: dropping row 2 at offset 2 or 3 puts it back where it was, so nothing is emitted.
    if (*target == *from || *target == *from + 1)
        return;
    Q_EMIT moveRequested({*from}, *target);
}

std::optional<int> ReorderableRows::targetAt(QPoint position) const
{
    for (int i = 0; i < m_ids.size(); ++i) {
        const ReorderableRow *r = row(i);
        if (!r || !r->geometry().contains(position))
            continue;
        const double y = position.y() - r->geometry().top();
        // Example: with a 40-pixel row at i = 1, a pointer 25 px down it gives 2 (after the row),
        // and 15 px down gives 1.
        return y < r->height() / 2.0 ? i : i + 1;
    }
    return std::nullopt;
}

void ReorderableRows::setInsertAt(std::optional<int> insertAt)
{
    if (insertAt == m_insertAt)
        return;
    m_insertAt = insertAt;
    placeLine();
}

void ReorderableRows::placeLine()
{
    const bool shows = m_insertAt && showsLine(*m_insertAt);
    if (!shows) {
        m_line->hide();
        return;
    }
    const int at = *m_insertAt;
    int y = 0;
    // Before a row, the line's top sits kLineOffset above that row's top; past the last row, its
    // lower edge sits kLineOffset below that row's bottom.
    if (at < m_ids.size())
        y = row(at)->geometry().top() - kLineOffset;
    else
        y = row(at - 1)->geometry().bottom() + 1 + kLineOffset - kLineHeight;
    // The line stays inside the list, where it can be drawn.
    y = std::clamp(y, 0, qMax(0, height() - kLineHeight));
    m_line->setGeometry(0, y, width(), kLineHeight);
    // Raised so it draws above the rows, which are sibling widgets created after it.
    m_line->raise();
    m_line->show();
}
