#pragma once

#include "core/AppSettings.h"

#include <QImage>
#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QHBoxLayout;
class QToolButton;
class QPushButton;

// An impression of the Quillmor page as the bar's launcher shows it: the cards cut into
// screenfuls of at most five slots (the clock takes two), one screenful at a time, as
// tiles on a black strip; the clock's tile shows the cover picture once there is one.
class PreviewStrip : public QWidget
{
    Q_OBJECT
public:
    using Card = AppSettings::CoreCard;
    using Screenful = QList<Card>;

    struct State {
        QList<Card> cards;           // the shown card list
        int stripPage = 0;           // the screenful asked for; clamped when shown
        std::optional<QImage> cover; // the clock tile's picture
    };

    static constexpr int slotsPerScreenful = 5;
    static constexpr QSize stripSize{456, 98};
    static constexpr int tileSide = 82;

    explicit PreviewStrip(QWidget *parent = nullptr);

    // The division into screenfuls: at least one, empty for no cards; a card never splits.
    static QList<Screenful> screenfuls(const QList<Card> &cards);
    // The index shown for `stripPage`: the last screenful's when it lies beyond.
    static int shownIndex(int stripPage, int screenfulCount);

    void setState(const State &state);
    int shown() const { return m_shown; }
    int screenfulCount() const { return m_count; }
    QString accessibleLabel() const;
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QLabel *counter() const { return m_counter; }
    QPushButton *redrawButton() const { return m_redraw; }
    QWidget *strip() const { return m_strip; }

Q_SIGNALS:
    void stripPageRequested(int page);
    void redrawRequested();

private:
    State m_state;
    int m_shown = 0;
    int m_count = 1;
    QWidget *m_strip;
    QHBoxLayout *m_tiles;
    QLabel *m_empty;
    QToolButton *m_previous;
    QLabel *m_counter;
    QToolButton *m_next;
    QPushButton *m_redraw;
};
