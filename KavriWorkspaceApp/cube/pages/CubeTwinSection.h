#pragma once

#include "core/StateTypes.h"
#include "views/StateView.h"

#include <QImage>
#include <QMap>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class StatusLabel;

// A small live twin of the cube: the picture of the card it shows, drawn from the pictures
// of the last package, dimmed and badged when its screen is off or it still shows earlier
// cards, with the card's number and name, buttons to step a card back or on, and a warning
// while the cube is off Wi-Fi. It shows a State of the cube and asks through Actions.
class CubeTwinSection : public QWidget
{
    Q_OBJECT
public:
    // What the twin shows, read at the moment of asking.
    struct State {
        OptionalInt layerShowing; // as the cube reported
        int layerIndex = 0;       // as this computer last pointed it, from 0
        QStringList layerNames;   // of the last package
        QMap<int, QImage> layerImages;
        OptionalBool screenOn;
        bool offline = false;
        bool packageStale = false; // off line while a package was sent
        bool cardsListed = false;  // the user has cards to send
    };
    struct Actions {
        // Shows the card `delta` places on (or back).
        std::function<void(int delta)> step;
    };
    using Binding = ViewBinding<State, Actions>;

    // What the picture tile shows: the card's picture at an opacity, or a text; at most one
    // badge.
    struct Tile {
        bool hasPicture = false;
        double opacity = 1;
        QString text;
        QString badge; // "Screen off", "Still the previous cards" or empty
        friend bool operator==(const Tile &, const Tile &) = default;
    };
    static constexpr int tileSide = 166;
    static constexpr int pictureSide = 150;

    explicit CubeTwinSection(Binding binding, QWidget *parent = nullptr);
    ~CubeTwinSection() override;

    // The number (from 1) of the card the cube shows: as it reported, else as last pointed.
    int shownCard() const;
    Tile tile() const;

    QLabel *tileLabel() const { return m_tile; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *nameLabel() const { return m_name; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    StatusLabel *offlineWarning() const { return m_offline; }

private:
    void showState();
    QPixmap drawTile(const Tile &tile) const;

    const Actions m_actions;
    StateView<State> m_view;
    QLabel *m_tile;
    QLabel *m_title;
    QLabel *m_name;
    QToolButton *m_previous;
    QToolButton *m_next;
    StatusLabel *m_offline;
};
