#pragma once

#include "views/library/LibraryRow.h"

#include <QImage>
#include <QStyledItemDelegate>

#include <functional>

// Paints the lines of a library list: a section header, a text line in the callout font and
// the secondary colour, or a row with its icon, title, caption and status mark.
class LibraryRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // The loaded picture of an icon address; a null image while there is none.
    using Pictures = std::function<QImage(const QUrl &)>;

    explicit LibraryRowDelegate(Pictures pictures, QObject *parent = nullptr);

    // The spinner's step (0–11) for busy rows; the list turns it while a row is busy.
    void setSpinnerStep(int step) { m_step = step; }
    int spinnerStep() const { return m_step; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // The tooltip of a status mark; empty for none and for the spinner; a check carries its own.
    static QString markTip(LibraryRow::Mark mark);
    static constexpr int spinnerSteps = 12;

private:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const LibraryRow &row) const;
    void paintIcon(QPainter *painter, const QRect &rect, const LibraryRow &row, const QPalette &palette) const;
    void paintSpinner(QPainter *painter, const QRect &rect, const QPalette &palette) const;
    static QRect markRect(const QRect &rowRect);

    Pictures m_pictures;
    int m_step = 0;
};
