#include "views/library/LibraryRowDelegate.h"

#include "appicons/AppIcon.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "views/library/LibraryListModel.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

namespace {
namespace Spacing = DesignKit::Spacing;
constexpr int kLibraryRowHeight = 38;
constexpr int kLibraryHeaderHeight = 26;
constexpr int kLibraryMarkSide = 16;
constexpr int kLibraryInsetX = 10;

QFont libraryFont(DesignKit::FontRole role, const QStyleOptionViewItem &option)
{
    return DesignKit::font(role, option.font);
}
} // namespace

LibraryRowDelegate::LibraryRowDelegate(Pictures pictures, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_pictures(std::move(pictures))
{
}

QString LibraryRowDelegate::markTip(LibraryRow::Mark mark)
{
    switch (mark) {
    case LibraryRow::Mark::update:
        return QStringLiteral("Update available");
    case LibraryRow::Mark::installed:
        return QStringLiteral("On the bar and up to date");
    case LibraryRow::Mark::busy:
    case LibraryRow::Mark::check: // the row's own
    case LibraryRow::Mark::none:
        break;
    }
    return {};
}

QRect LibraryRowDelegate::markRect(const QRect &rowRect)
{
    return QRect(rowRect.right() - kLibraryInsetX - kLibraryMarkSide + 1,
                 rowRect.center().y() - kLibraryMarkSide / 2, kLibraryMarkSide, kLibraryMarkSide);
}

QSize LibraryRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = LibraryListItem::Kind(index.data(LibraryListModel::KindRole).toInt());
    // As wide as the list shows, never wider: the mark sits at the visible end.
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = qMax(view ? view->viewport()->width() : option.rect.width(), 100);
    switch (kind) {
    case LibraryListItem::Kind::header:
        return {width, kLibraryHeaderHeight};
    case LibraryListItem::Kind::line: {
        const QFontMetrics metrics(libraryFont(DesignKit::FontRole::callout, option));
        const QRect bounds = metrics.boundingRect(QRect(0, 0, width - 2 * kLibraryInsetX, 10000), Qt::TextWordWrap,
                                                  index.data(Qt::DisplayRole).toString());
        return {width, bounds.height() + 2 * Spacing::regular};
    }
    case LibraryListItem::Kind::row:
        break;
    }
    return {width, kLibraryRowHeight};
}

void LibraryRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto kind = LibraryListItem::Kind(index.data(LibraryListModel::KindRole).toInt());
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect inner = option.rect.adjusted(kLibraryInsetX, 0, -kLibraryInsetX, 0);
    painter->save();
    switch (kind) {
    case LibraryListItem::Kind::header:
        painter->setFont(libraryFont(DesignKit::FontRole::headline, option));
        painter->setPen(DesignKit::color(DesignKit::ColorRole::secondaryLabel, option.palette));
        painter->drawText(inner.adjusted(0, 0, 0, -2), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                          option.fontMetrics.elidedText(text, Qt::ElideRight, inner.width()));
        break;
    case LibraryListItem::Kind::line:
        painter->setFont(libraryFont(DesignKit::FontRole::callout, option));
        painter->setPen(DesignKit::color(DesignKit::ColorRole::secondaryLabel, option.palette));
        painter->drawText(inner.adjusted(0, Spacing::regular, 0, -Spacing::regular), Qt::AlignLeft | Qt::TextWordWrap, text);
        break;
    case LibraryListItem::Kind::row:
        paintRow(painter, option, index.data(LibraryListModel::RowRole).value<LibraryRow>());
        break;
    }
    painter->restore();
}

void LibraryRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option, const LibraryRow &row) const
{
    const bool selected = option.state & QStyle::State_Selected;
    if (selected) {
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(option.palette.color(QPalette::Highlight));
        painter->drawRoundedRect(QRectF(option.rect.adjusted(4, 1, -4, -1)), 6, 6);
    }
    const QRect inner = option.rect.adjusted(kLibraryInsetX, 0, -kLibraryInsetX, 0);
    const QRect icon(inner.left(), inner.center().y() - LibraryRow::iconSide / 2, LibraryRow::iconSide, LibraryRow::iconSide);
    paintIcon(painter, icon, row, option.palette);

    const LibraryRow::Mark mark = row.mark();
    const QRect markBox = markRect(option.rect);
    const int textLeft = icon.right() + 1 + Spacing::regular;
    const int textRight = (mark == LibraryRow::Mark::none ? inner.right() : markBox.left() - 4);
    const QColor textColor = selected ? option.palette.color(QPalette::HighlightedText)
                                      : DesignKit::color(DesignKit::ColorRole::label, option.palette);
    const QFont titleFont = libraryFont(DesignKit::FontRole::body, option);
    const QFontMetrics titleMetrics(titleFont);
    const QFont captionFont = libraryFont(DesignKit::FontRole::caption, option);
    const QFontMetrics captionMetrics(captionFont);
    const int width = qMax(0, textRight - textLeft);
    const int block = titleMetrics.height() + (row.caption ? captionMetrics.height() : 0);
    int y = option.rect.center().y() - block / 2;
    painter->setFont(titleFont);
    painter->setPen(textColor);
    painter->drawText(QRect(textLeft, y, width, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(row.title, Qt::ElideRight, width));
    if (row.caption) {
        y += titleMetrics.height();
        painter->setFont(captionFont);
        painter->setPen(selected ? textColor : DesignKit::color(DesignKit::ColorRole::secondaryLabel, option.palette));
        painter->drawText(QRect(textLeft, y, width, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          captionMetrics.elidedText(*row.caption, Qt::ElideRight, width));
    }

    switch (mark) {
    case LibraryRow::Mark::busy:
        paintSpinner(painter, markBox, option.palette);
        break;
    case LibraryRow::Mark::update:
        SymbolIcons::icon(u"arrow.down.circle.fill"_symbol, DesignKit::ColorRole::accent).paint(painter, markBox);
        break;
    case LibraryRow::Mark::installed:
        SymbolIcons::icon(u"checkmark.circle.fill"_symbol, DesignKit::ColorRole::green).paint(painter, markBox);
        break;
    case LibraryRow::Mark::check:
        SymbolIcons::icon(u"checkmark.circle"_symbol, selected ? textColor : DesignKit::color(DesignKit::ColorRole::secondaryLabel, option.palette))
            .paint(painter, markBox);
        break;
    case LibraryRow::Mark::none:
        break;
    }
}

void LibraryRowDelegate::paintIcon(QPainter *painter, const QRect &rect, const LibraryRow &row, const QPalette &palette) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect), 5, 5);
    const QImage picture = row.iconUrl && m_pictures ? m_pictures(*row.iconUrl) : QImage();
    if (!picture.isNull()) {
        painter->setClipPath(clip);
        painter->drawImage(QRectF(rect), picture);
    } else if (!row.fallbackSymbol.isEmpty() && SymbolIcons::knows(row.fallbackSymbol)) {
        painter->fillPath(clip, DesignKit::color(DesignKit::ColorRole::accent, palette).lighter(DesignKit::isDark(palette) ? 60 : 185));
        SymbolIcons::icon(row.fallbackSymbol, DesignKit::ColorRole::accent).paint(painter, rect.adjusted(3, 3, -3, -3));
    } else {
        painter->fillPath(clip, DesignKit::color(DesignKit::ColorRole::secondaryLabel, palette));
        QFont font = painter->font();
        font.setBold(true);
        font.setPixelSize(rect.height() / 2);
        painter->setFont(font);
        painter->setPen(Qt::white);
        painter->drawText(rect, Qt::AlignCenter, AppIcon::letterOf(row.title));
    }
    painter->restore();
}

void LibraryRowDelegate::paintSpinner(QPainter *painter, const QRect &rect, const QPalette &palette) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(QRectF(rect).center());
    const qreal radius = rect.width() / 2.0;
    QColor color = DesignKit::color(DesignKit::ColorRole::secondaryLabel, palette);
    for (int i = 0; i < spinnerSteps; ++i) {
        const int age = (m_step - i + spinnerSteps) % spinnerSteps;
        color.setAlphaF(float(1.0 - age / double(spinnerSteps)));
        painter->setPen(QPen(color, qMax(1.5, radius / 5), Qt::SolidLine, Qt::RoundCap));
        painter->save();
        painter->rotate(i * 360.0 / spinnerSteps);
        painter->drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter->restore();
    }
    painter->restore();
}

bool LibraryRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                                   const QModelIndex &index)
{
    if (event->type() == QEvent::ToolTip
        && LibraryListItem::Kind(index.data(LibraryListModel::KindRole).toInt()) == LibraryListItem::Kind::row) {
        const LibraryRow row = index.data(LibraryListModel::RowRole).value<LibraryRow>();
        const QString tip = row.mark() == LibraryRow::Mark::check ? row.check->tip : markTip(row.mark());
        if (!tip.isEmpty() && markRect(option.rect).contains(event->pos())) {
            QToolTip::showText(event->globalPos(), DesignKit::toolTip(tip), view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
