#pragma once

#include "core/AppSettings.h"
#include "views/StateView.h"

#include <QWidget>

#include <functional>
#include <optional>

class FormSection;
class QButtonGroup;
class QRadioButton;
class QPushButton;
class StatusLabel;

// How the cube moves from card to card: it stays, this computer switches it on a timer, or
// only the bar's hardware does. The section writes the mode and the interval to the
// settings and, when the mode changes while it shows, stops the running rotation or sends
// the cards again so that one starts. It shows a State and asks through Actions.
class CubeSwitchingSection : public QWidget
{
    Q_OBJECT
public:
    // What the section shows, read at the moment of asking.
    struct State {
        AppSettings::SwitchMode mode = AppSettings::SwitchMode::stay;
        qint64 seconds = 30;
        bool running = false;   // the rotation runs
        QString currentLabel;   // the card it shows now
        bool packageSent = false; // the cube got cards from here
    };
    struct Actions {
        std::function<void(AppSettings::SwitchMode)> setMode;
        std::function<void(int seconds)> setSeconds;
        std::function<void()> stopRotation;
        // Sends the cards, which starts timed switching.
        std::function<void()> send;
    };
    using Binding = ViewBinding<State, Actions>;

    struct Interval {
        QString label;
        int seconds;
    };
    // The intervals offered, shortest first.
    static const QList<Interval> &intervals();
    // The segment a stored interval selects: one of the offered values, else 30.
    static int shownSeconds(qint64 stored);

    explicit CubeSwitchingSection(Binding binding, QWidget *parent = nullptr);
    ~CubeSwitchingSection() override;

    QRadioButton *modeButton(AppSettings::SwitchMode mode) const;
    QPushButton *intervalButton(int seconds) const;
    // Shown only while the rotation runs.
    StatusLabel *runningLabel() const { return m_running; }
    FormSection *section() const { return m_section; }

private:
    void showState();
    // After the mode changed: the rotation stops, or a send starts it.
    void followMode(AppSettings::SwitchMode mode);

    const Actions m_actions;
    StateView<State> m_view;
    FormSection *m_section;
    QButtonGroup *m_modes;
    QButtonGroup *m_intervals;
    QWidget *m_intervalRow;
    StatusLabel *m_running;
    std::optional<AppSettings::SwitchMode> m_lastMode;
};
