#pragma once

#include <QUrl>
#include <QWidget>

#include <optional>

class AppIcon;
class SymbolView;

// The icon of one launcher-page card: its symbol, or its picture when it has one (with the
// symbol standing in until the picture has loaded).
class CardIcon : public QWidget
{
    Q_OBJECT
public:
    // What the icon reads of a card.
    struct Card {
        QString title;
        QString icon;  // symbol name
        std::optional<QUrl> imageURL;
    };

    CardIcon(const Card &card, int side, QWidget *parent = nullptr);

    void setCard(const Card &card);
    // Null while the card has no picture.
    AppIcon *appIcon() const { return m_appIcon; }
    // Null while the card has a picture.
    SymbolView *symbolView() const { return m_symbol; }

private:
    int m_side;
    AppIcon *m_appIcon = nullptr;
    SymbolView *m_symbol = nullptr;
};
