#pragma once

#include "feeds/PaneContext.h"
#include "views/FormSection.h"

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QLocale;
class StatusLabel;

// The Claude page's settings, which the cube's Claude card shows too: the plan, the daily
// budget the % is measured against, and the notice when a session waits. Every control
// writes straight into the settings and follows them when they change.
class ClaudePane : public FormSection
{
    Q_OBJECT
public:
    explicit ClaudePane(const PaneContext &context, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new ClaudePane(context); }
    // A daily budget typed in `locale`; nothing when it is no whole number or is negative.
    static std::optional<qint64> parseBudget(const QString &text, const QLocale &locale);

    QComboBox *planPicker() const { return m_plan; }
    QLineEdit *budgetField() const { return m_budget; }
    QCheckBox *notifyBox() const { return m_notify; }
    // Below the budget: why typed text was not taken.
    StatusLabel *budgetNote() const { return m_budgetNote; }

private:
    // A field whose text already says what is stored keeps it, so typing is never undone by
    // its own write coming back.
    void showSettings();
    void budgetEdited(const QString &text);

    AppSettings &m_settings;
    QComboBox *m_plan;
    QLineEdit *m_budget;
    StatusLabel *m_budgetNote;
    QCheckBox *m_notify;
};
