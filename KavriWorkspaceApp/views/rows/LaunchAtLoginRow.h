#pragma once

#include "platform/LoginItem.h"

#include <QWidget>

class QCheckBox;
class QLabel;

// The settings row that opens Quillmor when the user logs in. A refusal shows under the
// switch; the switch always shows what the system holds afterwards.
class LaunchAtLoginRow : public QWidget
{
    Q_OBJECT
public:
    explicit LaunchAtLoginRow(LoginItem item = LoginItem(), QWidget *parent = nullptr);

    void set(bool on);

    bool isOn() const;
    QString error() const { return m_error; }

private:
    void showStatus();

    LoginItem m_item;
    LoginItem::Status m_status;
    QString m_error;
    QCheckBox *m_toggle;
    QLabel *m_errorLabel;
};
