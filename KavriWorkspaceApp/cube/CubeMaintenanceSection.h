#pragma once

#include <QWidget>

class AppModel;
class FormSection;
class QLabel;
class QPushButton;
class StatusLabel;

// What the user needs when the cube misbehaves: its screen on or off, its Wi-Fi as last
// read and the sheet to set it, a fresh read, the black-screen repair, a test picture, a
// restart (asked for by the page) and the way to the bar launcher's restart. Every control
// calls an operation of the model for the page's module; the section keeps no state.
class CubeMaintenanceSection : public QWidget
{
    Q_OBJECT
public:
    CubeMaintenanceSection(AppModel &model, QString serial, QWidget *parent = nullptr);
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

    AppModel &m_model;
    QString m_serial;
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
