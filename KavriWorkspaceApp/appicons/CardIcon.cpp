/*
 * Shows a card either as a plain symbol or, when the card has a picture URL, as an AppIcon.
 * Whichever one exists sits in the single cell of a margin-free grid, and the other is deleted
 * when the card changes.
 */
#include "appicons/CardIcon.h"

#include "appicons/AppIcon.h"
#include "design/DesignKit.h"
#include "design/SymbolView.h"

#include <QFontMetrics>
#include <QGridLayout>

CardIcon::CardIcon(const Card &card, int side, QWidget *parent)
    : QWidget(parent)
    , m_side(side)
{
    setFixedSize(side, side);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // setCard() needs the grid layout, so it is called after the layout is set.
    setCard(card);
}

void CardIcon::setCard(const Card &card)
{
    auto *grid = static_cast<QGridLayout *>(layout());
    if (!card.imageURL) {
        delete m_appIcon;
        m_appIcon = nullptr;
        if (!m_symbol) {
            // The symbol at its natural size: that of the body text.
            const int natural = QFontMetrics(DesignKit::font(DesignKit::FontRole::body)).height();
            m_symbol = new SymbolView(card.icon, DesignKit::ColorRole::label, natural, this);
            grid->addWidget(m_symbol, 0, 0, Qt::AlignCenter);
        }
        m_symbol->setSymbol(card.icon);
        return;
    }
    delete m_symbol;
    m_symbol = nullptr;
    if (!m_appIcon) {
        m_appIcon = new AppIcon(std::nullopt, card.title, card.icon, m_side, this);
        // A card's picture is the user's own: a file on this computer is fine.
        m_appIcon->setAllowsFiles(true);
        grid->addWidget(m_appIcon, 0, 0, Qt::AlignCenter);
    }
    m_appIcon->setTitle(card.title);
    m_appIcon->setFallback(card.icon);
    // The URL is set last, after files are allowed, because setting it starts the load.
    m_appIcon->setUrl(card.imageURL);
}
