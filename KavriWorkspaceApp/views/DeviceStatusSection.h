#pragma once

#include "feeds/PageLoop.h"
#include "views/FormSection.h"

#include <QString>

#include <optional>

class QPushButton;
class QVBoxLayout;
class StatusLabel;
class ValueRow;

// The first section of the bar's and the cube's page: what the device shows now, the
// cube's Wi‑Fi network, the page's own extra rows and the one current fault with its
// repair. While it is shown it asks for the device's state again every 30 seconds.
class DeviceStatusSection : public FormSection
{
    Q_OBJECT
public:
    enum class Kind { bar, cube };

    struct WiFi {
        QString name;     // as shown: the bar's hotspot by that name
        bool offline = false;
        QString help;
        friend bool operator==(const WiFi &, const WiFi &) = default;
    };
    struct Fault {
        QString message;
        QString actionTitle;
        friend bool operator==(const Fault &, const Fault &) = default;
    };
    struct State {
        QString showing;
        std::optional<WiFi> wifi; // the cube's only
        std::optional<Fault> fault;
        friend bool operator==(const State &, const State &) = default;
    };

    static constexpr double refreshSeconds = 30;

    // The Wi‑Fi row of a cube on `ssid`; `stateCode` is its last Wi‑Fi state read.
    static WiFi wifiRow(const QString &ssid, bool offline, std::optional<qint64> stateCode);

    // `refresh` reads the device's state again; the section waits for it between passes.
    DeviceStatusSection(Kind kind, PageLoop::Work refresh, QWidget *parent = nullptr);

    Kind kind() const { return m_kind; }
    const State &state() const { return m_state; }
    void setState(const State &state);
    // The page's own rows, after the section's first rows; the section takes `extra`.
    void setExtra(QWidget *extra);

    ValueRow *showingRow() const { return m_showing; }
    ValueRow *wifiRowView() const { return m_wifi; }
    StatusLabel *faultLabel() const { return m_faultLabel; }
    QPushButton *faultButton() const { return m_faultButton; }
    PageLoop &loop() { return m_loop; }

Q_SIGNALS:
    void faultActionPressed();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    const Kind m_kind;
    State m_state;
    PageLoop m_loop;
    ValueRow *m_showing;
    ValueRow *m_wifi;
    QWidget *m_extraHolder;
    QVBoxLayout *m_extraLayout;
    QWidget *m_faultRow;
    StatusLabel *m_faultLabel;
    QPushButton *m_faultButton;
};
