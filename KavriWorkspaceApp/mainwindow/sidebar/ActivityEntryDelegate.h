#pragma once

#include <QStyledItemDelegate>

class QListView;

// One activity entry: its time of day in small monospaced digits above its text, which
// wraps to the width of the list.
class ActivityEntryDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit ActivityEntryDelegate(QListView *view);

    static QString timeText(const QDateTime &time);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    int textWidth() const;

    QListView *m_view;
};
