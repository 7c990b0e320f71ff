#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class BusyLabel;
class QMessageBox;
class QPushButton;
class StatusLabel;

// The turn-off and turn-on control of one firmware app. "Turn On" acts at once; "Turn Off…"
// asks first. While the app is busy only "Working on the bar…" shows.
class FirmwareControls : public QWidget
{
    Q_OBJECT
public:
    struct Values {
        QString name;
        bool isOn = true;
        bool busy = false;
        bool disabled = false;
        std::optional<QString> note;
        friend bool operator==(const Values &, const Values &) = default;
    };

    explicit FirmwareControls(QWidget *parent = nullptr);

    // `set(true)` turns the app on, `set(false)` (after the confirmation) off.
    void setValues(const Values &values, std::function<void(bool)> set);
    const Values &values() const { return m_values; }
    static QString turnOffTitle(const QString &name);

    QPushButton *turnOffButton() const { return m_off; }
    QPushButton *turnOnButton() const { return m_on; }
    BusyLabel *busyLabel() const { return m_busy; }
    StatusLabel *noteLabel() const { return m_note; }
    QMessageBox *confirmation() const;

    void askToTurnOff();

private:
    Values m_values;
    std::function<void(bool)> m_set;
    BusyLabel *m_busy;
    QPushButton *m_off;
    QPushButton *m_on;
    StatusLabel *m_note;
    QPointer<QMessageBox> m_confirmation;
};
