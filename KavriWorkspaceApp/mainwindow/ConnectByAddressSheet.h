#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// Adds a bar by a typed address. The field starts empty at every opening; "Connect" hands
// the text on exactly as typed and leaves closing to the model.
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

Q_SIGNALS:
    void connectRequested(const QString &typed);

private:
    QLineEdit *m_field;
    QPushButton *m_cancel;
    QPushButton *m_connect;
};
