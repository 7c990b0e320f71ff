/*
 * An item delegate for the activity list: each row shows a time line in a monospaced caption font
 * above the entry text, wrapped to the view's width. sizeHint and paint must agree. Both use the
 * same fonts, the same insets (relaxed at the sides, tight at top and bottom), kLineSpacing
 * between the two parts and the same wrapping option, so the measured height fits the drawn text.
 * The width comes from the list's viewport, which is why the delegate keeps the view it was
 * created for.
 */
#include "mainwindow/sidebar/ActivityEntryDelegate.h"

#include "design/DesignKit.h"
#include "mainwindow/sidebar/ActivityLogModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QtMath>
#include <QTextLayout>
#include <QTextOption>

namespace Spacing = DesignKit::Spacing;

namespace {
constexpr int kLineSpacing = 2;

// Lines break between words; only a word longer than the line (an address, a path) is
// broken inside.
QTextOption wrapping()
{
    QTextOption option(Qt::AlignLeading | Qt::AlignTop);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

int wrappedHeight(const QString &text, const QFont &font, int width)
{
    QTextLayout layout(text, font);
    layout.setTextOption(wrapping());
    layout.beginLayout();
    qreal height = 0;
    // The text is laid out one line at a time at the given width until it runs out, and the line
    // heights are summed.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
    }
    layout.endLayout();
    // Rounding up keeps a fractional last line from being clipped.
    return qCeil(height);
}

// Caption size with monospaced digits, so the times line up.
QFont timeFont()
{
    QFont font = DesignKit::font(DesignKit::FontRole::calloutMonospaced);
    // This uses the monospaced callout face at the caption's point size.
    font.setPointSizeF(DesignKit::font(DesignKit::FontRole::caption).pointSizeF());
    return font;
}
} // namespace

ActivityEntryDelegate::ActivityEntryDelegate(QListView *view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

QString ActivityEntryDelegate::timeText(const QDateTime &time)
{
    // Only the local time of day is shown, in the locale's short format, so entries from different
    // days can show the same text.
    return QLocale().toString(time.toLocalTime().time(), QLocale::ShortFormat);
}

int ActivityEntryDelegate::textWidth() const
{
    // This is the viewport width minus both side insets, never below 40 px, so a very narrow view
    // still has a usable wrap width.
    return qMax(40, m_view->viewport()->width() - 2 * Spacing::relaxed);
}

QSize ActivityEntryDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const QFontMetrics caption(timeFont());
    const int width = textWidth();
    const int text = wrappedHeight(index.data().toString(), DesignKit::font(DesignKit::FontRole::callout), width);
    // The height adds the top and bottom insets, one time line, the line spacing and the wrapped
    // text, exactly as paint lays them out.
    return {width + 2 * Spacing::relaxed, 2 * Spacing::tight + caption.height() + kLineSpacing + text};
}

void ActivityEntryDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // With its text cleared, the style draws only the item panel (background and selection), not a
    // default label.
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette &palette = opt.palette;
    const QColor textColor = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    // On a selected row the time also takes the highlighted text colour, so it stays readable on
    // the highlight.
    const QColor timeColor = selected ? textColor : DesignKit::color(DesignKit::ColorRole::secondaryLabel, palette);

    // save and restore keep this row's font and pen from carrying over to other rows.
    painter->save();
    const QFontMetrics timeMetrics(timeFont());
    QRect area = opt.rect.adjusted(Spacing::relaxed, Spacing::tight, -Spacing::relaxed, -Spacing::tight);
    painter->setFont(timeFont());
    painter->setPen(timeColor);
    painter->drawText(QRect(area.topLeft(), QSize(area.width(), timeMetrics.height())), Qt::AlignLeading | Qt::AlignTop,
                      timeText(index.data(ActivityLogModel::TimeRole).toDateTime()));
    // The text area starts below the time line and the spacing, matching sizeHint.
    area.setTop(area.top() + timeMetrics.height() + kLineSpacing);
    painter->setFont(DesignKit::font(DesignKit::FontRole::callout));
    painter->setPen(textColor);
    painter->drawText(QRectF(area), index.data().toString(), wrapping());
    painter->restore();
}
