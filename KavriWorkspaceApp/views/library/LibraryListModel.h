#pragma once

#include "views/library/LibraryRow.h"

#include <QAbstractListModel>
#include <QList>

// The lines of a library list. Rows are selectable; headers and text lines are not. The
// model resets only when the lines it is given differ from the ones it shows.
class LibraryListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        RowRole = Qt::UserRole + 1, // the LibraryRow of a row
        KindRole,                   // LibraryListItem::Kind as an int
        IdRole,                     // a row's id; empty for other lines
    };

    using QAbstractListModel::QAbstractListModel;

    // True when the lines changed (and the model was reset).
    bool setItems(const QList<LibraryListItem> &items);
    const QList<LibraryListItem> &items() const { return m_items; }
    // The index of the row with `id`; invalid when none.
    QModelIndex indexOf(const QString &id) const;
    bool hasBusyRow() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    QList<LibraryListItem> m_items;
};
