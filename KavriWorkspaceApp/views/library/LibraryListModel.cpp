/*
 * Holds the list's items. Each item is either a selectable row with an id, or a text-only item
 * that shows but cannot be selected. setItems resets the model only when the list really differs.
 * indexOf and hasBusyRow look only at row items.
 */
#include "views/library/LibraryListModel.h"

bool LibraryListModel::setItems(const QList<LibraryListItem> &items)
{
    // An equal list causes no reset, so the view keeps its selection and scroll position, and
    // LibraryList skips applying the selection again.
    if (items == m_items)
        return false;
    beginResetModel();
    m_items = items;
    endResetModel();
    return true;
}

QModelIndex LibraryListModel::indexOf(const QString &id) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        // The first match wins, so with duplicate ids the earlier row is found.
        if (m_items[i].kind == LibraryListItem::Kind::row && m_items[i].row.id == id)
            return index(i);
    }
    return {};
}

bool LibraryListModel::hasBusyRow() const
{
    return std::any_of(m_items.cbegin(), m_items.cend(),
                       [](const LibraryListItem &item) { return item.kind == LibraryListItem::Kind::row && item.row.busy; });
}

int LibraryListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has zero children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant LibraryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const LibraryListItem &item = m_items[index.row()];
    const bool isRow = item.kind == LibraryListItem::Kind::row;
    switch (role) {
    case Qt::DisplayRole:
        return isRow ? item.row.title : item.text;
    case Qt::AccessibleTextRole:
        return isRow ? item.row.accessibleLabel() : item.text;
    case RowRole:
        // Non-row items give an invalid RowRole and an empty IdRole, which LibraryList uses to
        // ignore them.
        return isRow ? QVariant::fromValue(item.row) : QVariant();
    case KindRole:
        return int(item.kind);
    case IdRole:
        return isRow ? item.row.id : QString();
    default:
        return {};
    }
}

Qt::ItemFlags LibraryListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return Qt::NoItemFlags;
    if (m_items[index.row()].kind == LibraryListItem::Kind::row)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Non-row items are enabled but not selectable, so clicking them cannot select them.
    return Qt::ItemIsEnabled;
}
