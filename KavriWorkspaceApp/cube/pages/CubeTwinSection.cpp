/*
 * Draws a live twin of the cube's screen and the labels beside it from a State supplied through
 * the StateView. tile() decides what the square shows (a picture at an opacity, or a hint text,
 * plus at most one badge) and drawTile paints that decision into a pixmap; showState runs both,
 * then sets the title, the card name, the step buttons and the Wi-Fi warning. shownCard is the
 * single source for the card number, so the picture lookup, the title and the name always agree.
 * The step buttons only pass a delta of minus or plus one to Actions.
 */
#include "cube/pages/CubeTwinSection.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "views/FormSection.h"
#include "views/labels/StatusLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The screen-off dimming wins over the stale dimming when both apply.
constexpr double kTwinScreenOffOpacity = 0.25;
// The stale dimming, used only while the screen is not reported off.
constexpr double kTwinStaleOpacity = 0.3;
// Corner radius of the black ground that fills the whole tile.
constexpr int kTwinTileRadius = 10;
// Corner radius shared by the picture's clip and the stale badge's plate.
constexpr int kTwinPictureRadius = 6;
// Padding inside the badge box; it also narrows the width the badge text may wrap to.
constexpr int kTwinBadgeInset = 6;
constexpr int kTwinBadgeSymbolSide = 14;
// Gap between the tile and the column with the title, the name and the buttons.
constexpr int kTwinRowGap = 20;
} // namespace

CubeTwinSection::CubeTwinSection(Binding binding, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(binding.actions))
    , m_view(this, [this] { showState(); })
    , m_tile(new QLabel(this))
    , m_title(new QLabel(this))
    , m_name(new QLabel(this))
    , m_previous(new QToolButton(this))
    , m_next(new QToolButton(this))
    , m_offline(new StatusLabel(QString(), StatusKind::attention, this))
{
    setObjectName(QStringLiteral("cubeTwin"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *section = new FormSection(QStringLiteral("On the cube now"), this);
    layout->addWidget(section);

    auto *row = new QWidget(section);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(kTwinRowGap);
    // Fixed to tileSide, the same logical size drawTile paints, so the pixmap is never scaled.
    m_tile->setFixedSize(tileSide, tileSide);
    m_tile->setAccessibleName(QStringLiteral("Picture the cube is showing"));
    line->addWidget(m_tile, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setSpacing(DesignKit::Spacing::regular);
    // Digits of equal width: the count does not jump as the card changes.
    DesignKit::style(m_title, DesignKit::FontRole::title3MonospacedDigits);
    m_title->setTextFormat(Qt::PlainText);
    // Card names come from the package: never read as markup.
    m_name->setTextFormat(Qt::PlainText);
    DesignKit::style(m_name, DesignKit::ColorRole::secondaryLabel);
    column->addWidget(m_title);
    column->addWidget(m_name);
    auto *steps = new QHBoxLayout;
    steps->setSpacing(DesignKit::Spacing::regular);
    m_previous->setIcon(SymbolIcons::icon(u"chevron.left"_symbol));
    m_previous->setAccessibleName(QStringLiteral("Previous card"));
    m_previous->setToolTip(DesignKit::toolTip(QStringLiteral("Previous card")));
    m_next->setIcon(SymbolIcons::icon(u"chevron.right"_symbol));
    m_next->setAccessibleName(QStringLiteral("Next card"));
    m_next->setToolTip(DesignKit::toolTip(QStringLiteral("Next card")));
    steps->addWidget(m_previous);
    steps->addWidget(m_next);
    steps->addStretch(1);
    column->addLayout(steps);
    column->addWidget(m_offline);
    line->addLayout(column, 0);
    line->addStretch(1);
    section->addRow(row);

    // The delta is passed as it is; wrapping or bounding the card number is up to the action.
    connect(m_previous, &QToolButton::clicked, this, [this] { ask(m_actions.step, -1); });
    connect(m_next, &QToolButton::clicked, this, [this] { ask(m_actions.step, 1); });
    m_view.bind(binding);
}

CubeTwinSection::~CubeTwinSection() = default;

int CubeTwinSection::shownCard() const
{
    const State &s = m_view.state();
    // layerShowing is already a number from 1; layerIndex counts from 0 and gets 1 added: nothing
    // reported and index 2 gives card 3.
    return s.layerShowing.value_or(s.layerIndex + 1);
}

CubeTwinSection::Tile CubeTwinSection::tile() const
{
    const State &s = m_view.state();
    const int n = shownCard();
    // Only a reported false counts as off: an unknown screen state draws the picture at full
    // strength.
    const bool screenOff = s.screenOn == std::optional<bool>(false);
    const bool stale = s.packageStale;
    Tile tile;
    // The pictures are looked up by the same number from 1 that shownCard returns.
    if (s.layerImages.contains(n)) {
        tile.hasPicture = true;
        // Screen off and stale together give 0.25; stale alone gives 0.3; otherwise 1.
        tile.opacity = screenOff ? kTwinScreenOffOpacity : stale ? kTwinStaleOpacity : 1.0;
    } else if (!s.layerImages.isEmpty()) {
        tile.text = QStringLiteral("Card %1 is not in the last package.").arg(QLocale().toString(n));
    } else if (s.cardsListed) {
        tile.text = QStringLiteral("Press Send to Cube.");
    } else {
        tile.text = QStringLiteral("Add a card, then Send to Cube.");
    }
    // The badge is chosen apart from the picture or text and can lie over either; screen off takes
    // the place of the stale badge.
    if (screenOff) {
        tile.badge = QStringLiteral("Screen off");
    } else if (stale) {
        tile.badge = QStringLiteral("Still the previous cards");
        // Only the stale badge gets a dark plate; the screen-off badge gets the moon symbol
        // instead.
        tile.badgeOnPlate = true;
    }
    return tile;
}

QPixmap CubeTwinSection::drawTile(const Tile &tile) const
{
    // The backing pixmap follows the screen's ratio: at 2.0 it is 332 by 332 pixels, painted in
    // 166 logical units, so the tile stays sharp.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(QSize(tileSide, tileSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF whole(0, 0, tileSide, tileSide);
    QPainterPath ground;
    ground.addRoundedRect(whole, kTwinTileRadius, kTwinTileRadius);
    painter.fillPath(ground, Qt::black);
    if (tile.hasPicture) {
        const QImage picture = m_view.state().layerImages.value(shownCard());
        // The picture is centred with an equal margin: (166 - 150) / 2 = 8 on every side.
        const double inset = (tileSide - pictureSide) / 2.0;
        const QRectF target(inset, inset, pictureSide, pictureSide);
        QPainterPath clip;
        clip.addRoundedRect(target, kTwinPictureRadius, kTwinPictureRadius);
        // save and restore keep the clip and the opacity from reaching the badge painted
        // afterwards.
        painter.save();
        painter.setClipPath(clip);
        painter.setOpacity(tile.opacity);
        painter.drawImage(target, picture);
        painter.restore();
    } else {
        QColor text(Qt::white);
        // The hint text is white at three quarters alpha over the black ground.
        text.setAlphaF(0.75f);
        painter.setPen(text);
        painter.setFont(DesignKit::font(DesignKit::FontRole::callout));
        const int inset = DesignKit::Spacing::regular;
        painter.drawText(whole.adjusted(inset, inset, -inset, -inset), Qt::AlignCenter | Qt::TextWordWrap, tile.text);
    }
    if (!tile.badge.isEmpty()) {
        // The plate's text is bold callout; the screen's label has the body font and its moon.
        QFont font = DesignKit::font(tile.badgeOnPlate ? DesignKit::FontRole::callout : DesignKit::FontRole::body);
        font.setBold(tile.badgeOnPlate);
        painter.setFont(font);
        const bool withMoon = !tile.badgeOnPlate;
        // The moon takes its own side plus a compact gap to the left of the text; the plate badge
        // has no symbol and reserves nothing.
        const int symbolRoom = withMoon ? kTwinBadgeSymbolSide + DesignKit::Spacing::compact : 0;
        // The badge wraps inside the tile rather than running over its edges.
        const int widest = tileSide - 4 * kTwinBadgeInset - symbolRoom;
        const QRect text = painter.fontMetrics().boundingRect(QRect(0, 0, widest, tileSide), Qt::AlignCenter | Qt::TextWordWrap,
                                                              tile.badge);
        // The box is sized to the measured, wrapped text plus the symbol room and the padding on
        // both sides, then centred on the tile.
        QRectF box(0, 0, text.width() + symbolRoom + 2 * kTwinBadgeInset, text.height() + 2 * kTwinBadgeInset);
        box.moveCenter(whole.center());
        if (tile.badgeOnPlate) {
            QPainterPath back;
            back.addRoundedRect(box, kTwinPictureRadius, kTwinPictureRadius);
            // The plate is 70 % black over the picture; opacity goes back to 1 so the text above
            // it is drawn opaque.
            painter.setOpacity(0.7);
            painter.fillPath(back, Qt::black);
            painter.setOpacity(1);
        }
        const QRectF inner = box.adjusted(kTwinBadgeInset, kTwinBadgeInset, -kTwinBadgeInset, -kTwinBadgeInset);
        if (withMoon) {
            // The moon sits at the inner box's left edge, centred vertically on it.
            const QRectF symbol(inner.left(), inner.center().y() - kTwinBadgeSymbolSide / 2.0, kTwinBadgeSymbolSide, kTwinBadgeSymbolSide);
            SymbolIcons::icon(u"moon"_symbol, QColor(Qt::white)).paint(&painter, symbol.toRect());
        }
        painter.setPen(Qt::white);
        // The text is drawn inside the inner box shifted right past the symbol room, with the same
        // flags used to measure it.
        painter.drawText(inner.adjusted(symbolRoom, 0, 0, 0), Qt::AlignCenter | Qt::TextWordWrap, tile.badge);
    }
    return pixmap;
}

void CubeTwinSection::showState()
{
    const State &s = m_view.state();
    const int n = shownCard();
    const QStringList &names = s.layerNames;
    const bool stale = s.packageStale;
    const Tile shown = tile();
    m_tile->setPixmap(drawTile(shown));
    // With no card names the title says nothing was sent, whatever number shownCard gives.
    if (names.isEmpty())
        m_title->setText(QStringLiteral("Nothing sent yet"));
    else
        m_title->setText((stale ? QStringLiteral("Expected: card ") : QStringLiteral("Card ")) + QString::number(n)
                         + QStringLiteral(" of ") + QString::number(names.size()));
    // A number outside 1 to the count of names, for example 0 or card 4 of 3, shows a single space
    // instead of a name.
    m_name->setText(n >= 1 && n <= names.size() ? names.at(n - 1) : QStringLiteral(" "));
    // Stepping needs at least two cards; with one or none both buttons are off.
    m_previous->setEnabled(names.size() >= 2);
    m_next->setEnabled(names.size() >= 2);
    m_offline->setVisible(s.offline);
    // Stale means the last package never reached the cube; otherwise only later sends are at risk.
    m_offline->setText(stale ? QStringLiteral("Not on Wi\u2011Fi: the cards you sent never arrived.")
                             : QStringLiteral("Not on Wi\u2011Fi: new cards cannot reach the cube."));
}
