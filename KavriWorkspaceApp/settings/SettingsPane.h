#pragma once

#include <QScrollArea>

class FormSection;
class QVBoxLayout;

// The base of the settings window's panes: a grouped form of sections with the pane's own
// height, which the window takes when the pane's tab is shown. Content that needs more room
// than that (large fonts, long translations) scrolls instead of being cut off.
class SettingsPane : public QScrollArea
{
    Q_OBJECT
public:
    explicit SettingsPane(int paneHeight, QWidget *parent = nullptr);

    int paneHeight() const { return m_paneHeight; }

protected:
    // A new section at the end of the form.
    FormSection *addSection(const QString &header = {});
    QVBoxLayout *form() const { return m_form; }

private:
    int m_paneHeight;
    QVBoxLayout *m_form;
};
