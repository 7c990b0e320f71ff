/*
 * Holds the wire log's lines oldest first and shows them reversed, so row 0 is the newest. apply
 * either appends an incremental batch, signalled as inserted and removed rows, or replaces the
 * whole list with one reset.
 */
#include "logs/LogLines.h"


LogLines::Direction LogLines::direction(const QString &line)
{
    if (line.contains(QLatin1String(" >> ")))
        return Direction::sent;
    if (line.contains(QLatin1String(" << ")))
        return Direction::received;
    return Direction::other;
}

LogLines::LogLines(QObject *parent)
    : QAbstractListModel(parent)
{
}

int LogLines::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant LogLines::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    // Row r maps to index size - 1 - r, e.g. with 5 lines row 0 is index 4.
    const QString line = lineAtRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return line;
    case DirectionRole:
        return int(direction(line));
    default:
        break;
    }
    return {};
}

void LogLines::apply(const WireLog::RecentLines &recent)
{
    if (!recent.whole) {
        append(recent.lines);
        return;
    }
    // An unchanged whole snapshot emits nothing, so the view keeps its scroll and selection.
    if (recent.lines == m_lines)
        return;
    beginResetModel();
    m_lines = recent.lines;
    endResetModel();
}

void LogLines::clear()
{
    if (m_lines.isEmpty())
        return;
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

void LogLines::append(const QStringList &later)
{
    if (later.isEmpty())
        return;
    // The newest go in at the top (row 0 is the newest line)...
    const int added = int(later.size());
    // Stored at the end, but shown at the top: k new lines are rows 0 to k - 1.
    beginInsertRows({}, 0, added - 1);
    m_lines.append(later);
    endInsertRows();
    // ...and what the ring no longer holds leaves at the bottom.
    const int over = int(m_lines.size()) - WireLog::ringCap;
    if (over > 0) {
        const int rows = int(m_lines.size());
        beginRemoveRows({}, rows - over, rows - 1);
        m_lines.remove(0, over);
        endRemoveRows();
    }
}
