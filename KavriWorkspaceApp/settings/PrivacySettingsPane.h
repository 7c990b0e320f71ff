/*
 * Declares a pane of fixed height whose only content is the section. Callers reach it through
 * section() to bind it to the model.
 */
#pragma once

#include "settings/PrivacySettingsSection.h"
#include "settings/SettingsPane.h"

// The Privacy tab: one section, the diagnostic log's.
class PrivacySettingsPane : public SettingsPane
{
    Q_OBJECT
public:
    // Handed to the SettingsPane base constructor.
    static constexpr int height = 320;

    PrivacySettingsPane(WireLog &log, PrivacySettingsSection::Activity activity, FileManager files = FileManager(),
                        QWidget *parent = nullptr);

    PrivacySettingsSection *section() const { return m_section; }

private:
    PrivacySettingsSection *m_section;
};
