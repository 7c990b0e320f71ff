/*
 * Paints push buttons as capsules filled with the accent colour and sizes them from their label
 * and icon, handing every other element to the application's current style. shared keeps one
 * instance per variant, plain or toolbar, created on first use and owned by the application
 * object. apply installs that instance on a button and sets the demibold label font, which
 * drawControl and sizeFromContents then read back from the widget. look turns a palette and the
 * enabled and pressed states into colours, opacity and padding. sizeFromContents adds the same
 * padding constants around the measured content that drawControl centres.
 */
#include "views/AccentFillButtonStyle.h"

#include "design/DesignKit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleOptionButton>

namespace Spacing = DesignKit::Spacing;

namespace {
// Left, top, right, bottom padding of the plain variant: a 60 px label gives a button 80 px wide.
constexpr QMargins kAccentFillButtonStylePadding(10, 3, 10, 3);
constexpr QMargins kToolbarPadding(14, 6, 14, 6);
// Alpha of the disabled fill, which reuses the secondary label colour.
constexpr double kDisabledFillOpacity = 0.18;
// While pressed, the whole button (fill, ring, icon and text) is painted at this opacity.
constexpr double kPressedOpacity = 0.75;

QString appStyleName()
{
    // The proxy is built from the current style's name, so elements it does not draw itself look
    // like the rest of the application; with no style the name is empty.
    return QApplication::style() ? QApplication::style()->name() : QString();
}
} // namespace

AccentFillButtonStyle::AccentFillButtonStyle(bool toolbar)
    : QProxyStyle(appStyleName())
    , m_toolbar(toolbar)
{
}

AccentFillButtonStyle *AccentFillButtonStyle::shared(bool toolbar)
{
    // Many buttons share one instance, so the application object owns it. The QPointer becomes
    // null if the style is deleted, and the next call then builds a new one.
    static QPointer<AccentFillButtonStyle> plain;
    static QPointer<AccentFillButtonStyle> large;
    QPointer<AccentFillButtonStyle> &slot = toolbar ? large : plain;
    if (!slot) {
        slot = new AccentFillButtonStyle(toolbar);
        slot->setParent(qApp);
    }
    return slot;
}

void AccentFillButtonStyle::apply(QAbstractButton *button, bool toolbar)
{
    // The font set here is the one drawControl and sizeFromContents read through widget->font().
    // updateGeometry makes layouts ask for the new size.
    button->setStyle(shared(toolbar));
    button->setFont(labelFont(QApplication::font(button)));
    button->updateGeometry();
}

QFont AccentFillButtonStyle::labelFont(const QFont &base)
{
    // Body role font derived from the base font, raised to DemiBold.
    QFont font = DesignKit::font(DesignKit::FontRole::body, base);
    font.setWeight(QFont::DemiBold);
    return font;
}

AccentFillButtonStyle::Look AccentFillButtonStyle::look(const QPalette &palette, bool enabled, bool pressed, bool toolbar)
{
    // Enabled gives an accent fill with a white label. Disabled gives a label in the secondary
    // colour and a fill of the same colour at 18 % alpha. The padding depends only on the variant.
    Look look;
    if (enabled) {
        look.fill = DesignKit::color(DesignKit::ColorRole::accent, palette);
        look.label = DesignKit::color(DesignKit::ColorRole::white, palette);
    } else {
        look.label = DesignKit::color(DesignKit::ColorRole::secondaryLabel, palette);
        look.fill = look.label;
        look.fill.setAlphaF(float(kDisabledFillOpacity));
    }
    look.opacity = pressed ? kPressedOpacity : 1.0;
    look.padding = toolbar ? kToolbarPadding : kAccentFillButtonStylePadding;
    return look;
}

AccentFillButtonStyle::Look AccentFillButtonStyle::lookFor(const QAbstractButton *button) const
{
    // Uses the button's own enabled state and its isDown state, not a style option.
    return look(QApplication::palette(button), button->isEnabled(), button->isDown(), m_toolbar);
}

void AccentFillButtonStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                        const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    // Anything other than a push button that carries a button option is left to the base style.
    if (element != CE_PushButton || !button) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = option->state & State_Enabled;
    // Both a sunken button and a checked one count as pressed.
    const bool pressed = option->state & (State_Sunken | State_On);
    const Look l = look(widget ? QApplication::palette(widget) : option->palette, enabled, pressed, m_toolbar);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(l.opacity);
    const QRectF box = QRectF(option->rect);
    QPainterPath capsule;
    // A corner radius of half the height rounds the ends fully: a 24 px tall box gets radius 12.
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter->fillPath(capsule, l.fill);
    // The focus ring is drawn only when focus arrived by keyboard, not after a mouse click.
    if (option->state & State_HasFocus && option->state & State_KeyboardFocusChange) {
        QPen ring(DesignKit::color(DesignKit::ColorRole::accent, option->palette), 2);
        painter->setPen(ring);
        painter->drawPath(capsule);
    }

    // Same font choice as sizeFromContents, so the measured size and the drawn text agree.
    const QFont font = widget ? widget->font() : labelFont(QApplication::font());
    const QFontMetrics fm(font);
    const QSize iconSize = button->icon.isNull() ? QSize() : button->iconSize;
    const int textWidth = fm.horizontalAdvance(button->text);
    const int contentWidth = textWidth + (iconSize.isValid() ? iconSize.width() + Spacing::compact : 0);
    // Centres icon plus text. A 120 px rect at x 0 has centre x 59, so 50 px of content starts at
    // 59 - 25 + 1 = 35.
    int x = option->rect.center().x() - contentWidth / 2 + 1;
    if (iconSize.isValid()) {
        // The icon is rendered at device pixels so it stays sharp on high-DPI screens. SourceIn
        // then keeps its alpha but replaces every colour with the label colour.
        QImage tinted(iconSize * painter->device()->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
        tinted.fill(Qt::transparent);
        {
            QPainter ip(&tinted);
            button->icon.paint(&ip, tinted.rect());
            ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ip.fillRect(tinted.rect(), l.label);
        }
        // With the ratio set, drawImage maps the larger image onto the logical iconSize rect.
        tinted.setDevicePixelRatio(painter->device()->devicePixelRatioF());
        const QRect iconRect(QPoint(x, option->rect.center().y() - iconSize.height() / 2 + 1), iconSize);
        painter->drawImage(iconRect, tinted);
        x += iconSize.width() + Spacing::compact;
    }
    painter->setFont(font);
    painter->setPen(l.label);
    // One pixel wider than the measured advance so the left-aligned text is not clipped; mnemonic
    // underlines are hidden.
    painter->drawText(QRect(x, option->rect.top(), textWidth + 1, option->rect.height()),
                      Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine | Qt::TextHideMnemonic, button->text);
    painter->restore();
}

QSize AccentFillButtonStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                                              const QWidget *widget) const
{
    const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option);
    // contentsSize is ignored for push buttons: the size comes from the label, the icon and the
    // padding alone.
    if (type != CT_PushButton || !button)
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    const QFont font = widget ? widget->font() : labelFont(QApplication::font());
    const QFontMetrics fm(font);
    const QMargins padding = m_toolbar ? kToolbarPadding : kAccentFillButtonStylePadding;
    int width = fm.horizontalAdvance(button->text);
    int height = fm.height();
    if (!button->icon.isNull()) {
        width += button->iconSize.width() + Spacing::compact;
        height = qMax(height, button->iconSize.height());
    }
    // Text 60 px wide and 16 px high with no icon gives 80×22 for the plain variant and 88×28 for
    // the toolbar one.
    return {width + padding.left() + padding.right(), height + padding.top() + padding.bottom()};
}
