#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

class ReorderableRows;

// One row of a ReorderableRows list: the grip, the owner's content, and the pointer,
// menu, keyboard and accessibility handling that move it.
class ReorderableRow : public QWidget
{
    Q_OBJECT
public:
    ReorderableRow(ReorderableRows *list, QString id, QWidget *content);

    QString id() const { return m_id; }
    int index() const { return m_index; }
    QWidget *content() const { return m_content; }
    ReorderableRows *list() const { return m_list; }
    // The moves assistive technology offers for this row: "Move up", "Move down", …
    QStringList accessibleMoves() const;
    void performAccessibleMove(const QString &name);

    void setIndex(int index, int count);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPoint inList(QPointF position) const;

    ReorderableRows *m_list;
    QString m_id;
    QWidget *m_content;
    int m_index = 0;
    int m_count = 0;
    std::optional<QPoint> m_pressedAt;
    bool m_dragging = false;
};
