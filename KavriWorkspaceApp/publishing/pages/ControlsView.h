#pragma once

#include "core/StateTypes.h"
#include "views/PageView.h"

#include <QTimer>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

// The controls page: what the knob and the key module do on the bar, whether the bindings
// are active, the speakers the knob turns and when the bar last used them. Read-only; the
// bindings reach the bar with every publish. "Last used" is redrawn every 5 seconds while
// the page is shown.
class ControlsView : public PageView
{
    Q_OBJECT
public:
    struct State {
        bool published = false;
        bool hasKnob = false;
        bool hasDot = false;
        bool hasCube = false;
        bool soundServer = false;          // a sound server answers with a default output device
        QString speakers;                  // the default output device's name
        std::optional<int> deviceVolume;   // none: the device has no volume control
        OptionalInt lastKnobVolume;
        OptionalTime lastVolumePushAt;
    };
    struct Actions {
        std::function<void()> openDiveVezPage;
    };

    static constexpr int lastUsedRedrawMs = 5000;

    explicit ControlsView(Actions actions, QWidget *parent = nullptr);

    void setSource(std::function<State()> source);
    void refresh();

    static QString subtitleFor(bool hasKnob, bool hasDot);
    static QString lastUsedText(const OptionalTime &at, const QDateTime &now);
    static QString speakersText(const State &state);

    QLabel *lastUsedLabel() const { return m_lastUsed; }
    bool redrawsLastUsed() const { return m_tick.isActive(); }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void rebuild();
    void redrawLastUsed();

    Actions m_actions;
    std::function<State()> m_source;
    State m_state;
    QVBoxLayout *m_form;
    QWidget *m_content = nullptr;
    QLabel *m_lastUsed = nullptr;
    QTimer m_tick;
};
