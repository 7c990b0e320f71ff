/*
 * Paints a rounded square icon whose face face() chooses afresh on every paint: a loaded picture,
 * else a symbol, else a letter tile. The IconLoader owned by the widget fetches the picture.
 * Loading starts when the widget is shown or given a new URL, and each imageChanged triggers a
 * repaint, so the face switches to the picture once it arrives.
 */
#include "appicons/AppIcon.h"

#include "design/DesignKit.h"
#include "appicons/IconLoader.h"
#include "design/SymbolIcons.h"
#include "foundation/TextCut.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {
// These are fractions of the side. For a 64 px icon the corner radius is about 14 px, the symbol
// is qRound(35.2) = 35 px and the letter is 32 px.
constexpr double kCornerRatio = 0.22;
constexpr double kSymbolRatio = 0.55;
constexpr double kLetterRatio = 0.5;
// The accent's gradient: a little lighter at the top.
constexpr int kGradientLighter = 125;
} // namespace

AppIcon::AppIcon(const std::optional<QUrl> &url, const QString &title, const QString &fallback, int side,
                 QWidget *parent)
    : QWidget(parent)
    , m_url(url)
    , m_title(title)
    , m_fallback(fallback)
    , m_side(side)
    , m_loader(new IconLoader(this))
{
    setFixedSize(side, side);
    // qOverload picks the argument-free update() among its overloads.
    connect(m_loader, &IconLoader::imageChanged, this, qOverload<>(&QWidget::update));
}

void AppIcon::setUrl(const std::optional<QUrl> &url)
{
    m_url = url;
    // Loads at once, even while the widget is hidden; the repaint comes later through
    // imageChanged.
    m_loader->load(url);
}

void AppIcon::setTitle(const QString &title)
{
    m_title = title;
    update();
}

void AppIcon::setFallback(const QString &fallback)
{
    m_fallback = fallback;
    update();
}

void AppIcon::setSide(int side)
{
    m_side = side;
    setFixedSize(side, side);
    update();
}

void AppIcon::setAllowsFiles(bool allows)
{
    m_loader->setAllowsFiles(allows);
}

AppIcon::Face AppIcon::face() const
{
    // A loaded picture wins even over a set fallback, and the letter tile is used only when both
    // are missing.
    if (!m_loader->image().isNull())
        return Face::picture;
    if (!m_fallback.isEmpty())
        return Face::symbol;
    return Face::letter;
}

QString AppIcon::letterOf(const QString &title)
{
    if (title.isEmpty())
        return QStringLiteral("?");
    return TextCut::first(title, 1).toUpper();
}

void AppIcon::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The constructor does not load, so an icon that is built but never shown fetches nothing.
    // Each show asks the loader again for m_url.
    m_loader->load(m_url);
}

void AppIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, m_side, m_side);
    QPainterPath clip;
    clip.addRoundedRect(square, m_side * kCornerRatio, m_side * kCornerRatio);
    // The rounded clip applies to all three faces.
    painter.setClipPath(clip);

    const QPalette palette = QApplication::palette(this);
    switch (face()) {
    case Face::picture: {
        // Fill the square, keeping proportions; what overflows is cut off.
        const QImage image = m_loader->image();
        // For example, a 200×100 picture in a 64 px square scales to 128×64 and, once centred,
        // loses 32 px on each side.
        const QSizeF fitted = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        QRectF target(QPointF(0, 0), fitted);
        target.moveCenter(square.center());
        painter.drawImage(target, image);
        break;
    }
    case Face::symbol: {
        const int symbolSide = qRound(m_side * kSymbolRatio);
        QRect target(0, 0, symbolSide, symbolSide);
        target.moveCenter(rect().center());
        SymbolIcons::icon(m_fallback, DesignKit::color(DesignKit::ColorRole::secondaryLabel, palette)).paint(&painter, target);
        break;
    }
    case Face::letter: {
        const QColor accent = DesignKit::color(DesignKit::ColorRole::accent, palette);
        QLinearGradient gradient(square.topLeft(), square.bottomLeft());
        gradient.setColorAt(0, accent.lighter(kGradientLighter));
        gradient.setColorAt(1, accent);
        painter.fillPath(clip, gradient);
        QFont font = QApplication::font(this);
        // setPixelSize needs a positive size, so even a tiny side still gets 1 px.
        font.setPixelSize(qMax(1, qRound(m_side * kLetterRatio)));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, letterOf(m_title));
        break;
    }
    }
}
