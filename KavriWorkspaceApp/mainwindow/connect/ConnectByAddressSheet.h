#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class StatusLabel;

// Adds a bar by a typed address. The field starts empty at every opening; "Connect" hands
// the text on exactly as typed and leaves closing to the model. Text that is no IP address
// or host name once spaces and tabs are trimmed goes nowhere: the sheet says why below the
// field and stays open.
class ConnectByAddressSheet : public QDialog
{
    Q_OBJECT
public:
    // Whether the text is more than spaces and tabs; line breaks count as text.
    static bool canConnect(const QString &text);

    explicit ConnectByAddressSheet(QWidget *parent = nullptr);

    QLineEdit *addressField() const { return m_field; }
    QPushButton *connectButton() const { return m_connect; }
    QPushButton *cancelButton() const { return m_cancel; }
    // The sentence that refused the last Connect; hidden while there is none.
    StatusLabel *refusalLabel() const { return m_refusal; }

Q_SIGNALS:
    void connectRequested(const QString &typed);

private:
    void connectTyped();

    QLineEdit *m_field;
    StatusLabel *m_refusal;
    QPushButton *m_cancel;
    QPushButton *m_connect;
};
