#pragma once

#include "foundation/WireLog.h"

#include <QAbstractListModel>
#include <QStringList>

// The wire log's lines as a list, newest first. New lines are inserted at the top and the
// oldest leave at the bottom, so a view keeps its place and selection; only a jump the
// log cannot describe line by line (cleared, or more lines than the ring holds since the
// last look) rebuilds the list. Main thread.
class LogLines : public QAbstractListModel
{
    Q_OBJECT
public:
    // Which way a line went, by its marker: sent (" >> "), received (" << "), or neither.
    enum class Direction { sent, received, other };
    static constexpr int DirectionRole = Qt::UserRole + 1;
    static Direction direction(const QString &line);

    explicit LogLines(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Takes what the log answered to recentSince(); signals only what changed.
    void apply(const WireLog::RecentLines &recent);
    void clear();
    // Oldest first, as the log holds them.
    const QStringList &lines() const { return m_lines; }
    bool isEmpty() const { return m_lines.isEmpty(); }

private:
    void append(const QStringList &later);
    QString lineAtRow(int row) const { return m_lines.at(m_lines.size() - 1 - row); }

    QStringList m_lines; // oldest first; row 0 is the last of them
};
