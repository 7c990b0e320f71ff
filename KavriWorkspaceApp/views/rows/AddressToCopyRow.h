#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;
class QUrl;

// An address to open by hand, for when no browser could be opened on this computer: shown
// selectable, read-only, with a button that copies it.
class AddressToCopyRow : public QWidget
{
    Q_OBJECT
public:
    explicit AddressToCopyRow(QWidget *parent = nullptr);

    void setAddress(const QUrl &address);
    QLineEdit *field() const { return m_field; }
    QPushButton *copyButton() const { return m_copy; }

private:
    QLineEdit *m_field;
    QPushButton *m_copy;
};
