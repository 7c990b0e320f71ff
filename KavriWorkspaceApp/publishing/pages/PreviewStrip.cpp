/*
 * Draws a preview of the card list as a black strip of tiles, one screenful at a time, with
 * previous and next buttons, a counter and a redraw button below. screenfuls splits the cards by
 * width: the clock card takes two slots and every other card takes one. setState clamps the
 * requested screenful and replaces the strip's tiles with new PreviewTiles for it. The buttons
 * only emit stripPageRequested and redrawRequested, so nothing changes until the owner calls
 * setState again.
 */
#include "publishing/pages/PreviewStrip.h"

#include "appicons/CardIcon.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "design/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The padding inside the strip and the space between tiles.
constexpr int kPreviewMargin = 8;
constexpr int kPreviewGap = 6;
const QString kClockCardId = QStringLiteral("TIME");

// The black strip the tiles stand on.
class PreviewStripBackground : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The whole widget is filled as a rounded rectangle with a 10 px corner radius; nothing
        // else is drawn.
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, Qt::black);
    }
};

// One card's tile: grey, rounded; the clock's shows the cover, scaled to cover the tile.
class PreviewTile : public QWidget
{
public:
    PreviewTile(const AppSettings::CoreCard &card, const std::optional<QImage> &cover, QWidget *parent)
        : QWidget(parent)
        , m_cover(card.id == kClockCardId ? cover : std::nullopt)
    {
        setObjectName(QStringLiteral("tile-") + card.id);
        // The clock tile is twice as wide, matching the two slots it takes in screenfuls.
        setFixedSize(card.id == kClockCardId ? 2 * PreviewStrip::tileSide : PreviewStrip::tileSide, PreviewStrip::tileSide);
        setAccessibleName(card.title);
        // A tile with a cover gets no icon or title; paintEvent draws the image instead.
        if (m_cover)
            return;
        auto *stack = new QVBoxLayout(this);
        stack->setContentsMargins(4, 4, 4, 4);
        stack->setSpacing(4);
        stack->addStretch(1);
        auto *icon = new CardIcon(CardIcon::Card{card.title, card.icon, card.imageURL}, 28, this);
        if (SymbolView *symbol = icon->symbolView())
            symbol->setColorRole(DesignKit::ColorRole::white);
        stack->addWidget(icon, 0, Qt::AlignHCenter);
        // One line, cut short at its end when too long for the tile.
        auto *title = new QLabel(this);
        title->setObjectName(QStringLiteral("tileTitle"));
        title->setTextFormat(Qt::PlainText);
        title->setFont(DesignKit::font(DesignKit::FontRole::caption));
        // The width is already fixed by setFixedSize, so the title is cut to the tile width minus
        // the 4 + 4 px margins.
        title->setText(QFontMetrics(title->font()).elidedText(card.title, Qt::ElideRight, width() - 8));
        title->setToolTip(card.title);
        QPalette palette = title->palette();
        // Alpha 191 of 255 keeps the title white at about three quarters opacity against the grey
        // tile.
        palette.setColor(QPalette::WindowText, QColor(255, 255, 255, 191));
        title->setPalette(palette);
        stack->addWidget(title, 0, Qt::AlignHCenter);
        stack->addStretch(1);
    }
    bool showsCover() const { return m_cover.has_value(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(tile, QColor::fromRgbF(0.13f, 0.13f, 0.13f));
        // A missing or null image leaves only the grey tile, for example before the cover has
        // loaded.
        if (!m_cover || m_cover->isNull())
            return;
        // Cut to the tile's own rounded rectangle: the picture keeps its aspect and covers it.
        const QSizeF scaled = QSizeF(m_cover->size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
        painter.setClipPath(tile);
        painter.drawImage(target, *m_cover);
    }

private:
    std::optional<QImage> m_cover;
};

} // namespace

PreviewStrip::PreviewStrip(QWidget *parent)
    : QWidget(parent)
    , m_strip(new PreviewStripBackground(this))
    , m_tiles(new QHBoxLayout(m_strip))
    , m_empty(new QLabel(QStringLiteral("No cards yet."), m_strip))
    , m_previous(new QToolButton(this))
    , m_counter(new QLabel(this))
    , m_next(new QToolButton(this))
    , m_redraw(new QPushButton(QStringLiteral("Redraw Preview"), this))
{
    setObjectName(QStringLiteral("previewStrip"));
    m_strip->setObjectName(QStringLiteral("strip"));
    m_strip->setFixedSize(stripSize);
    m_tiles->setContentsMargins(kPreviewMargin, kPreviewMargin, kPreviewMargin, kPreviewMargin);
    m_tiles->setSpacing(kPreviewGap);
    m_empty->setObjectName(QStringLiteral("stripEmpty"));
    QPalette emptyPalette = m_empty->palette();
    emptyPalette.setColor(QPalette::WindowText, QColor(255, 255, 255, 178));
    m_empty->setPalette(emptyPalette);

    m_previous->setIcon(SymbolIcons::icon(u"chevron.left"_symbol));
    m_previous->setAccessibleName(QStringLiteral("Previous screenful"));
    m_previous->setToolTip(QStringLiteral("Previous screenful"));
    m_next->setIcon(SymbolIcons::icon(u"chevron.right"_symbol));
    m_next->setAccessibleName(QStringLiteral("Next screenful"));
    m_next->setToolTip(QStringLiteral("Next screenful"));
    m_counter->setObjectName(QStringLiteral("screenfulCounter"));
    QFont digits = DesignKit::font(DesignKit::FontRole::calloutMonospaced);
    m_counter->setFont(digits);
    DesignKit::style(m_counter, DesignKit::ColorRole::secondaryLabel);
    m_redraw->setToolTip(QStringLiteral("Draw the preview again from the card list"));

    auto *stripRow = new QHBoxLayout;
    stripRow->addStretch(1);
    stripRow->addWidget(m_strip);
    stripRow->addStretch(1);
    auto *controls = new QHBoxLayout;
    controls->setSpacing(DesignKit::Spacing::regular);
    controls->addWidget(m_previous);
    controls->addWidget(m_counter);
    controls->addWidget(m_next);
    controls->addStretch(1);
    controls->addWidget(m_redraw);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(DesignKit::Spacing::regular);
    layout->addLayout(stripRow);
    layout->addLayout(controls);

    // Both buttons clamp the requested index: previous stops at 0 and next stops at m_count − 1.
    connect(m_previous, &QToolButton::clicked, this, [this] { Q_EMIT stripPageRequested(std::max(0, m_shown - 1)); });
    connect(m_next, &QToolButton::clicked, this, [this] { Q_EMIT stripPageRequested(std::min(m_count - 1, m_shown + 1)); });
    connect(m_redraw, &QPushButton::clicked, this, &PreviewStrip::redrawRequested);
    // An empty state gives one empty screenful, so the strip starts with "No cards yet." and no
    // stepping controls.
    setState({});
}

QList<PreviewStrip::Screenful> PreviewStrip::screenfuls(const QList<Card> &cards)
{
    // The list starts with one empty screenful, so even no cards yields one entry and
    // all.at(m_shown) in setState stays valid.
    QList<Screenful> result{Screenful()};
    int used = 0;
    for (const Card &card : cards) {
        const int width = card.id == kClockCardId ? 2 : 1;
        // A new screenful starts only if the card does not fit and the current one already has a
        // card, so a card wider than the limit still goes on its own rather than leaving an empty
        // screenful. With a limit of 3, cards A, clock, B use 1 + 2 = 3 slots, and B starts a
        // second screenful.
        if (used + width > slotsPerScreenful && !result.constLast().isEmpty()) {
            result.append(Screenful());
            used = 0;
        }
        result.last().append(card);
        used += width;
    }
    return result;
}

int PreviewStrip::shownIndex(int stripPage, int screenfulCount)
{
    // For example, stripPage 5 with 2 screenfuls gives 1, and a negative page gives 0; a count of
    // 0 still clamps to 0 because of the max.
    return std::clamp(stripPage, 0, std::max(0, screenfulCount - 1));
}

void PreviewStrip::setState(const State &state)
{
    m_state = state;
    const QList<Screenful> all = screenfuls(state.cards);
    m_count = int(all.size());
    m_shown = shownIndex(state.stripPage, m_count);
    const Screenful &current = all.at(m_shown);

    // The loop empties the whole layout, including the earlier spacing and stretch. Tiles are
    // deleted later, but m_empty is kept because it is reused.
    while (QLayoutItem *item = m_tiles->takeAt(0)) {
        if (QWidget *widget = item->widget(); widget && widget != m_empty)
            widget->deleteLater();
        delete item;
    }
    m_empty->setVisible(current.isEmpty());
    if (current.isEmpty()) {
        // The extra spacing moves the empty label to 12 px from the strip's edge, counting the
        // layout margin.
        m_tiles->addSpacing(12 - kPreviewMargin);
        m_tiles->addWidget(m_empty);
    }
    for (const Card &card : current) {
        auto *tile = new PreviewTile(card, state.cover, m_strip);
        m_tiles->addWidget(tile);
        // The tile is shown now rather than at the next turn of the event loop, so that an
        // immediate grab of the strip includes it.
        tile->show(); // now, not at the next turn of the event loop: a grab sees it
    }
    m_tiles->addStretch(1);
    m_strip->setAccessibleName(accessibleLabel());

    // The stepping buttons and counter appear only with two or more screenfuls, and each button is
    // disabled at its end.
    const bool stepping = m_count >= 2;
    m_previous->setVisible(stepping);
    m_next->setVisible(stepping);
    m_counter->setVisible(stepping);
    m_previous->setEnabled(m_shown > 0);
    m_next->setEnabled(m_shown < m_count - 1);
    m_counter->setText(QStringLiteral("Screenful %1 of %2").arg(m_shown + 1).arg(m_count));
}

QString PreviewStrip::accessibleLabel() const
{
    // The label recomputes screenfuls from m_state and indexes them with m_shown, so setState must
    // have set both first, as it does.
    const QList<Screenful> all = screenfuls(m_state.cards);
    QStringList titles;
    for (const Card &card : all.at(m_shown))
        titles << card.title;
    return QStringLiteral("Preview: ") + titles.join(QStringLiteral(", "));
}
