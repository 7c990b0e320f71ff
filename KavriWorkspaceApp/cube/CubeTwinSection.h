#pragma once

#include <QWidget>

class AppModel;
class AppSettings;
class QLabel;
class QToolButton;
class StatusLabel;

// A small live twin of the cube: the picture of the card it shows, drawn from the pictures
// of the last package, dimmed and badged when its screen is off or it still shows earlier
// cards, with the card's number and name, buttons to step a card back or on, and a warning
// while the cube is off Wi-Fi. Everything comes from the cube area; nothing is kept here.
class CubeTwinSection : public QWidget
{
    Q_OBJECT
public:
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

    CubeTwinSection(AppModel &model, AppSettings &settings, QWidget *parent = nullptr);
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

    AppModel &m_model;
    AppSettings &m_settings;
    QLabel *m_tile;
    QLabel *m_title;
    QLabel *m_name;
    QToolButton *m_previous;
    QToolButton *m_next;
    StatusLabel *m_offline;
};
