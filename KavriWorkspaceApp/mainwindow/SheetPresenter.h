#pragma once

#include <QObject>
#include <QPointer>

class AppModel;
class ConnectByAddressSheet;
class ConnectSheet;
class PairingSheet;
class QDialog;
class QWidget;

// Shows the main window's three sheets from the model's flags, as window-modal dialogs
// opened without waiting: the connect sheet while `showingConnect` is set, the address
// sheet while `showingAddIP` is set, the pairing countdown while `pairingPrompt` is set.
// Closing the connect or address sheet clears its flag; the pairing sheet closes only when
// the model ends the attempt. A sheet opened while another shows goes on top of it.
class SheetPresenter : public QObject
{
    Q_OBJECT
public:
    SheetPresenter(AppModel &model, QWidget *window);

    // The sheets that show now; null while closed.
    ConnectSheet *connectSheet() const;
    ConnectByAddressSheet *addressSheet() const;
    PairingSheet *pairingSheet() const;

private:
    void followConnect();
    void followAddress();
    void followPairing();
    // The window a new sheet belongs to: the newest sheet that shows, else the main window.
    QWidget *topmost() const;
    static void present(QDialog *sheet);
    static void dismiss(QDialog *sheet);

    AppModel &m_model;
    QWidget *m_window;
    QPointer<ConnectSheet> m_connect;
    QPointer<ConnectByAddressSheet> m_address;
    QPointer<PairingSheet> m_pairing;
};
