#pragma once

#include "platform/LoginItem.h"
#include "settings/MacPresence.h"
#include "settings/SettingsPane.h"

class FormSection;
class LaunchAtLoginRow;
class QComboBox;

// The General tab: where Quillmor shows itself (taskbar, tray or both) and whether it opens
// at login. The choice is written to the user defaults only; the application follows it.
class GeneralSettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    static constexpr int height = 220;

    explicit GeneralSettingsPane(LoginItem loginItem = LoginItem(), QWidget *parent = nullptr);

    // The footnote under the choice for each presence.
    static QString footnote(MacPresence presence);
    static QString choiceTitle(MacPresence presence);

    QComboBox *presenceChoice() const { return m_presence; }
    FormSection *section() const { return m_section; }
    LaunchAtLoginRow *loginRow() const { return m_login; }

private:
    void showPresence();

    QComboBox *m_presence;
    LaunchAtLoginRow *m_login;
    FormSection *m_section;
};
