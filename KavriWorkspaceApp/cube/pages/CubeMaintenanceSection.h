#pragma once

#include "core/StateTypes.h"
#include "protocol/DiveVezSession.h"
#include "views/StateView.h"

#include <QWidget>

#include <functional>
#include <optional>

class FormSection;
class QLabel;
class QPushButton;
class StatusLabel;

// What the user needs when the cube misbehaves: its screen on or off, its Wi-Fi as last
// read and the sheet to set it, a fresh read, the black-screen repair, a test picture, a
// restart (asked for by the page) and the way to the bar launcher's restart. It shows a
// State of the page's cube and asks through Actions for that cube; it keeps no state.
class CubeMaintenanceSection : public QWidget
{
    Q_OBJECT
public:
    // What the section shows, read at the moment of asking.
    struct State {
        OptionalBool screenOn;
        std::optional<DiveVezSession::ModuleWiFi> wifi; // as last read; none: not read yet
        OptionalInt wifiState;
        bool offline = false; // the last known Wi-Fi state says the cube is not on line
        bool working = false; // a longer operation runs
    };
    // What its controls ask for, each for the page's cube.
    struct Actions {
        std::function<void(bool on)> setScreen;
        // Reads the cube's Wi-Fi and the device state again.
        std::function<void()> refresh;
        std::function<void()> showWiFiSheet;
        std::function<void()> fixScreen;
        std::function<void()> sendTestPicture;
        std::function<void()> openBarSystem;
    };
    using Binding = ViewBinding<State, Actions>;

    explicit CubeMaintenanceSection(Binding binding, QWidget *parent = nullptr);
    ~CubeMaintenanceSection() override;

    // The cube's Wi-Fi as the row shows it.
    QString wifiText() const;
    // Reads the cube's Wi-Fi and the device state again.
    void refresh();

    QPushButton *screenOnButton() const { return m_screenOn; }
    QPushButton *screenOffButton() const { return m_screenOff; }
    QLabel *screenHelp() const { return m_screenHelp; }
    QLabel *wifiLabel() const { return m_wifi; }
    QPushButton *refreshButton() const { return m_refresh; }
    QPushButton *setWiFiButton() const { return m_setWiFi; }
    QPushButton *fixScreenButton() const { return m_fixScreen; }
    QPushButton *testPictureButton() const { return m_testPicture; }
    QPushButton *restartButton() const { return m_restart; }
    QPushButton *launcherLink() const { return m_launcher; }
    StatusLabel *offlineHint() const { return m_offline; }

Q_SIGNALS:
    // "Restart Cube…": the page asks before it restarts.
    void restartRequested();

private:
    void showState();

    const Actions m_actions;
    StateView<State> m_view;
    FormSection *m_section;
    QPushButton *m_screenOn;
    QPushButton *m_screenOff;
    QLabel *m_screenHelp;
    QLabel *m_wifi;
    QPushButton *m_refresh;
    QPushButton *m_setWiFi;
    QPushButton *m_fixScreen;
    QPushButton *m_testPicture;
    QPushButton *m_restart;
    QPushButton *m_launcher;
    StatusLabel *m_offline;
};
