#include "mainwindow/sidebar/ActivityLogModel.h"

namespace {
// How many entries at the front of `now` are new, when `now` is `before` with entries put in
// front and the oldest dropped; -1 when the two lists are related in any other way.
qsizetype newAtFront(const QList<ActivityLogModel::Entry> &before, const QList<ActivityLogModel::Entry> &now)
{
    if (before.isEmpty())
        return now.size();
    qsizetype front = -1;
    for (qsizetype i = 0; i < now.size(); ++i) {
        if (now[i].id == before.first().id) {
            front = i;
            break;
        }
    }
    if (front < 0)
        return -1;
    for (qsizetype i = front; i < now.size(); ++i) {
        if (i - front >= before.size() || !(now[i] == before[i - front]))
            return -1;
    }
    return front;
}
} // namespace

void ActivityLogModel::setEntries(const QList<Entry> &entries)
{
    if (entries == m_entries)
        return;
    const qsizetype added = newAtFront(m_entries, entries);
    if (added < 0) {
        beginResetModel();
        m_entries = entries;
        endResetModel();
        return;
    }
    const qsizetype kept = entries.size() - added;
    if (kept < m_entries.size()) {
        beginRemoveRows({}, int(kept), int(m_entries.size() - 1));
        m_entries.resize(kept);
        endRemoveRows();
    }
    if (added > 0) {
        beginInsertRows({}, 0, int(added - 1));
        m_entries = entries;
        endInsertRows();
    }
}

int ActivityLogModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant ActivityLogModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const Entry &entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return entry.text;
    case TimeRole:
        return entry.time;
    default:
        return {};
    }
}
