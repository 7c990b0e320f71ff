#pragma once

#include "foundation/Store.h"
#include "protocol/DiveVezSession.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>

class FormSection;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// Joins the picture cube to a Wi-Fi network: a name and a password, prefilled with the
// cube's last-read network, and the networks the selected bar's cube has joined before,
// each with "Use" and a remove mark that asks before forgetting it. "Send to Cube" hands
// the name exactly as typed to the cube area (which trims it) and closes at once; the
// area reports the outcome. What is typed lives only as long as the sheet. It reaches the
// cube and the store only through its Actions.
class VivoWiFiSheet : public QDialog
{
    Q_OBJECT
public:
    // What the sheet asks for, for the cube with its serial.
    struct Actions {
        // The network the cube was last read to be on; none when not read.
        std::function<std::optional<DiveVezSession::ModuleWiFi>()> currentNetwork;
        // The networks the selected bar's cube joined before; none without a selected bar.
        std::function<QList<Store::SavedNetwork>()> savedNetworks;
        // Forgets a saved network of the bar selected when it runs.
        std::function<void(const QString &ssid)> forgetNetwork;
        // Gives the cube the network, its name as typed.
        std::function<void(const QString &ssid, const QString &password)> join;
    };

    VivoWiFiSheet(QString serial, Actions actions, QWidget *parent = nullptr);
    ~VivoWiFiSheet() override;

    // Whether a network name can be sent: more than spaces and tabs.
    static bool canSend(const QString &ssid);
    // The row text of a saved network: the bar's own hotspot is named as such.
    static QString networkTitle(const QString &ssid);
    // The symbol beside that text.
    static QString networkSymbol(const QString &ssid);

    const QString &serial() const { return m_serial; }
    QLineEdit *ssidField() const { return m_ssid; }
    QLineEdit *passwordField() const { return m_password; }
    QCheckBox *showPasswordToggle() const { return m_show; }
    QPushButton *sendButton() const { return m_send; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The section of saved networks; null while the bar has none (or none is selected).
    FormSection *savedSection() const { return m_savedSection; }
    // The networks listed, as the store gave them.
    const QList<Store::SavedNetwork> &saved() const { return m_saved; }
    // The forget question that shows now; null while none does.
    QMessageBox *forgetQuestion() const { return m_forgetQuestion; }

private:
    QList<Store::SavedNetwork> readSaved() const;
    // Builds the saved-networks section again from the store.
    void showSaved();
    void askToForget(const QString &ssid);
    void sendTyped();

    const Actions m_actions;
    QString m_serial;
    QLineEdit *m_ssid;
    QLineEdit *m_password;
    QCheckBox *m_show;
    QPushButton *m_cancel;
    QPushButton *m_send;
    QVBoxLayout *m_sections;
    FormSection *m_savedSection = nullptr;
    QList<Store::SavedNetwork> m_saved;
    QPointer<QMessageBox> m_forgetQuestion;
};
