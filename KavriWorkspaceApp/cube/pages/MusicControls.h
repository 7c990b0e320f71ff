#pragma once

#include "platform/AppleMusic.h"
#include "views/StateView.h"

#include <QDBusConnection>
#include <QList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

class QLabel;
class QToolButton;
class StatusLabel;

// What the music player plays, with its transport and volume buttons. Every command goes
// to the player; after a transport command the player's answer is read at once and stored
// as the cube area's nowPlaying (through Actions), which is all the view shows (its State).
// The volume buttons read nothing back: the shown state holds no volume. Quick presses are
// all counted. A press that finds no player at all says so under the buttons.
class MusicControls : public QWidget
{
    Q_OBJECT
public:
    // The volume step of the quieter and louder buttons, in percent.
    static constexpr int volumeStep = 10;

    using State = AppleMusic::NowPlaying;
    struct Actions {
        // Keeps what the player answered as the cube area's nowPlaying.
        std::function<void(const AppleMusic::NowPlaying &)> storeNowPlaying;
    };
    using Binding = ViewBinding<State, Actions>;

    explicit MusicControls(Binding binding, QWidget *parent = nullptr);
    ~MusicControls() override;

    // Drives the players of `bus` instead of the session bus's (tests).
    void setBus(const QDBusConnection &bus) { m_bus = bus; }

    QLabel *titleLabel() const { return m_title; }
    QLabel *artistLabel() const { return m_artist; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *playPauseButton() const { return m_playPause; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *quieterButton() const { return m_quieter; }
    QToolButton *louderButton() const { return m_louder; }
    // Said under the buttons while the last press found no player to take it.
    StatusLabel *noPlayerLabel() const { return m_noPlayer; }
    // The symbol a button shows now.
    static QString symbolOf(const QToolButton *button);

private:
    void showNowPlaying();
    QToolButton *addButton(const QString &symbol, const QString &label);
    // Sends a transport command, then reads the player's state back into the model.
    QCoro::Task<> transport(QString script);
    // Volume steps run one after another: each reads the volume the one before it set.
    void stepVolume(int step);
    QCoro::Task<> runVolumeSteps();
    // Whether a player takes the commands; when none does the controls say so.
    QCoro::Task<bool> findPlayer(QDBusConnection bus);

    const Actions m_actions;
    StateView<State> m_view;
    std::optional<QDBusConnection> m_bus;
    QList<int> m_volumeSteps;
    bool m_volumeRunning = false;
    QLabel *m_title;
    QLabel *m_artist;
    QToolButton *m_previous = nullptr;
    QToolButton *m_playPause = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_quieter = nullptr;
    QToolButton *m_louder = nullptr;
    StatusLabel *m_noPlayer = nullptr;
};
