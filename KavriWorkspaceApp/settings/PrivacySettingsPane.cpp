/*
 * Puts one PrivacySettingsSection inside a "Diagnostic log" form section with a footer. The log,
 * activity hooks and file manager pass straight through to the section.
 */
#include "settings/PrivacySettingsPane.h"

#include "views/FormSection.h"

PrivacySettingsPane::PrivacySettingsPane(WireLog &log, PrivacySettingsSection::Activity activity, FileManager files,
                                         QWidget *parent)
    : SettingsPane(height, parent)
    , m_section(new PrivacySettingsSection(log, std::move(activity), std::move(files)))
{
    FormSection *form = addSection(QStringLiteral("Diagnostic log"));
    form->addRow(m_section);
    form->setFooter(QStringLiteral("Off by default. Keys and passwords are never written to it."));
}
