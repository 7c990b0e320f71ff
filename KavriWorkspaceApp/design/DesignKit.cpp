#include "design/DesignKit.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QScopedValueRollback>
#include <QTextDocument>
#include <QWidget>

#include <optional>

namespace DesignKit {
namespace {

// Sizes relative to the body text, as the platform's text styles relate to each other.
constexpr double kCalloutRatio = 12.0 / 13.0;
constexpr double kCaptionRatio = 10.0 / 13.0;
constexpr double kTitle3Ratio = 15.0 / 13.0;
constexpr double kLargeTitleRatio = 26.0 / 13.0;
// How far the secondary text colour moves from the text colour toward the background.
constexpr double kSecondaryMix = 0.45;

QFont scaled(QFont font, double ratio)
{
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * ratio);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * ratio)));
    return font;
}

QColor mix(const QColor &from, const QColor &to, double amount)
{
    const auto channel = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(float(channel(from.redF(), to.redF())), float(channel(from.greenF(), to.greenF())),
                            float(channel(from.blueF(), to.blueF())));
}

// Re-applies a widget's roles whenever the application's palette or font changes.
class RoleBinding : public QObject
{
public:
    RoleBinding(QWidget *widget)
        : QObject(widget)
        , m_widget(widget)
    {
        setObjectName(QStringLiteral("DesignKitRoleBinding"));
        widget->installEventFilter(this);
    }

    void setFont(FontRole role)
    {
        m_font = role;
        apply();
    }
    void setColor(ColorRole role)
    {
        m_color = role;
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A new application palette reaches a widget as a palette change from its parent.
        if (watched == m_widget && !m_applying) {
            switch (event->type()) {
            case QEvent::PaletteChange:
            case QEvent::FontChange:
            case QEvent::ApplicationPaletteChange:
            case QEvent::ApplicationFontChange:
                apply();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    void apply()
    {
        const QScopedValueRollback<bool> guard(m_applying, true);
        if (m_font)
            m_widget->setFont(font(*m_font, QApplication::font(m_widget)));
        if (m_color) {
            QPalette palette = m_widget->palette();
            const QColor text = color(*m_color, QApplication::palette(m_widget));
            for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
                palette.setColor(role, text);
            m_widget->setPalette(palette);
        }
    }

    QWidget *m_widget;
    std::optional<FontRole> m_font;
    std::optional<ColorRole> m_color;
    bool m_applying = false;
};

RoleBinding *bindingOf(QWidget *widget)
{
    if (auto *existing = widget->findChild<RoleBinding *>(QStringLiteral("DesignKitRoleBinding"), Qt::FindDirectChildrenOnly))
        return existing;
    return new RoleBinding(widget);
}

QFont sizedLike(QFont face, const QFont &base, double ratio)
{
    if (base.pointSizeF() > 0)
        face.setPointSizeF(base.pointSizeF() * ratio);
    else if (base.pixelSize() > 0)
        face.setPixelSize(qMax(1, qRound(base.pixelSize() * ratio)));
    return face;
}

// A face whose digits take one width, tried as the machine resolves it: a family name can
// fall back to another face, so only the digits' advances tell.
bool digitsOfOneWidth(const QFont &face)
{
    const QFontMetricsF metrics(face);
    const qreal zero = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QChar(digit)), zero))
            return false;
    }
    return zero > 0;
}

// The fixed-pitch face: the system's when its digits are of one width (fontconfig does not
// mark every monospaced face as such, so Qt's word alone is not enough), else the first
// installed family that Qt reports fixed and whose digits are. The family is looked up once
// (the fonts a process sees do not change under it) and kept as a name: a font object kept
// past the application would outlive Qt's font cache.
QFont fixedPitchFace()
{
    static const QString family = [] {
        const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        if (digitsOfOneWidth(system))
            return QFontInfo(system).family();
        const QStringList families = QFontDatabase::families();
        for (const QString &candidate : families) {
            if (QFontDatabase::isFixedPitch(candidate) && digitsOfOneWidth(QFont(candidate)))
                return candidate;
        }
        return QFontInfo(system).family();
    }();
    QFont face(family);
    face.setStyleHint(QFont::TypeWriter);
    return face;
}

// `base`'s face when its digits are of one width, else the fixed-pitch face.
QFont digitsOfOneWidthLike(const QFont &base, double ratio)
{
    const QFont sized = scaled(base, ratio);
    return digitsOfOneWidth(sized) ? sized : sizedLike(fixedPitchFace(), base, ratio);
}

} // namespace

QFont font(FontRole role)
{
    return font(role, QApplication::font());
}

QFont font(FontRole role, const QFont &base)
{
    switch (role) {
    case FontRole::body:
        return base;
    case FontRole::callout:
        return scaled(base, kCalloutRatio);
    case FontRole::caption:
        return scaled(base, kCaptionRatio);
    case FontRole::headline: {
        QFont f = base;
        f.setWeight(QFont::DemiBold);
        return f;
    }
    case FontRole::title3:
        return scaled(base, kTitle3Ratio);
    case FontRole::largeTitle:
        return scaled(base, kLargeTitleRatio);
    case FontRole::calloutMonospaced:
        return sizedLike(fixedPitchFace(), base, kCalloutRatio);
    case FontRole::title3MonospacedDigits:
        return digitsOfOneWidthLike(base, kTitle3Ratio);
    }
    return base;
}

bool isDark(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor color(ColorRole role)
{
    return color(role, QApplication::palette());
}

QColor color(ColorRole role, const QPalette &palette)
{
    const bool dark = isDark(palette);
    switch (role) {
    case ColorRole::label:
        return palette.color(QPalette::WindowText);
    case ColorRole::secondaryLabel:
        return mix(palette.color(QPalette::WindowText), palette.color(QPalette::Window), kSecondaryMix);
    case ColorRole::accent:
        return palette.color(QPalette::Highlight);
    case ColorRole::green:
        return dark ? QColor(0x30, 0xd1, 0x58) : QColor(0x28, 0xa7, 0x45);
    case ColorRole::orange:
        return dark ? QColor(0xff, 0x9f, 0x0a) : QColor(0xe0, 0x82, 0x00);
    case ColorRole::red:
        return dark ? QColor(0xff, 0x45, 0x3a) : QColor(0xe0, 0x2f, 0x26);
    case ColorRole::white:
        return QColor(Qt::white);
    }
    return palette.color(QPalette::WindowText);
}

QString toolTip(const QString &plain)
{
    if (!Qt::mightBeRichText(plain))
        return plain;
    return QStringLiteral("<qt>") + plain.toHtmlEscaped() + QStringLiteral("</qt>");
}

QString mnemonicFree(const QString &plain)
{
    return QString(plain).replace(u'&', QStringLiteral("&&"));
}

void style(QWidget *widget, FontRole font, ColorRole color)
{
    RoleBinding *binding = bindingOf(widget);
    binding->setFont(font);
    binding->setColor(color);
}

void style(QWidget *widget, FontRole font)
{
    bindingOf(widget)->setFont(font);
}

void style(QWidget *widget, ColorRole color)
{
    bindingOf(widget)->setColor(color);
}

} // namespace DesignKit
