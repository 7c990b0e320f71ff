/*
 * Builds the General tab: a combo box choosing where the app shows (taskbar, system tray or both),
 * the launch-at-login row, and a footer explaining the current choice. The combo box only writes
 * the stored value. The shown choice and the footer follow what is stored, through showPresence(),
 * both at start and whenever the stored key changes from elsewhere.
 */
#include "settings/GeneralSettingsPane.h"

#include "core/shared/UserDefaults.h"
#include "views/FormSection.h"
#include "views/rows/LaunchAtLoginRow.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

namespace {
const QList<MacPresence> &presenceChoices()
{
    // The order here is the combo box's: index 0 is dock, 1 is menu bar, 2 is both; each item's
    // data is the value's raw form.
    static const QList<MacPresence> choices{MacPresence::dock, MacPresence::menuBar, MacPresence::both};
    return choices;
}
} // namespace

GeneralSettingsPane::GeneralSettingsPane(LoginItem loginItem, QWidget *parent)
    : SettingsPane(height, parent)
    , m_presence(new QComboBox)
    , m_login(new LaunchAtLoginRow(std::move(loginItem)))
    , m_section(addSection())
{
    for (MacPresence presence : presenceChoices())
        m_presence->addItem(choiceTitle(presence), MacPresences::rawValue(presence));
    auto *row = new QFormLayout;
    row->addRow(QStringLiteral("Show Quillmor in"), m_presence);
    m_section->addRow(row);
    m_section->addRow(m_login);
    showPresence();

    // activated fires on user choices only, not on setCurrentIndex() in showPresence(); an index
    // outside the list stores dock.
    connect(m_presence, &QComboBox::activated, this, [this](int index) {
        MacPresences::store(presenceChoices().value(index, MacPresence::dock));
    });
    // The tray icon dragged away, or another window's change: follow the stored value.
    connect(&UserDefaultsChanges::instance(), &UserDefaultsChanges::changed, this, [this](const QString &key) {
        if (key == MacPresences::storedKey)
            showPresence();
    });
}

QString GeneralSettingsPane::choiceTitle(MacPresence presence)
{
    switch (presence) {
    case MacPresence::dock:
        return QStringLiteral("Taskbar");
    case MacPresence::menuBar:
        return QStringLiteral("System tray");
    case MacPresence::both:
        return QStringLiteral("Taskbar and system tray");
    }
    // Reached only for a value outside the enum, which yields an empty title.
    return {};
}

QString GeneralSettingsPane::footnote(MacPresence presence)
{
    switch (presence) {
    case MacPresence::dock:
        return QStringLiteral("Quillmor is in the taskbar like any other app.");
    case MacPresence::menuBar:
        return QStringLiteral("Quillmor keeps running when you close its window or press Ctrl+Q, so the bar apps keep their "
                              "data. Open it again from the tray icon; quit with Ctrl+Alt+Q or Quit in the icon's menu. While a "
                              "Quillmor window is open, Quillmor is in the taskbar.");
    case MacPresence::both:
        return QStringLiteral("The tray icon shows whether the bar is connected. Ctrl+Q closes Quillmor's windows and keeps it "
                              "running; Ctrl+Alt+Q quits.");
    }
    return {};
}

void GeneralSettingsPane::showPresence()
{
    const MacPresence presence = MacPresences::current();
    // A stored value missing from the list gives index -1, which leaves the combo box with no
    // selection.
    m_presence->setCurrentIndex(int(presenceChoices().indexOf(presence)));
    m_section->setFooter(footnote(presence));
}
