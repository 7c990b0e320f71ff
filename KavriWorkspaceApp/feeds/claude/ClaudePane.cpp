#include "feeds/claude/ClaudePane.h"

#include "core/AppSettings.h"
#include "design/DesignKit.h"
#include "views/rows/PaneRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace {
constexpr AppSettings::ClaudePlan kClaudePanePlans[] = {
    AppSettings::ClaudePlan::pro, AppSettings::ClaudePlan::max5, AppSettings::ClaudePlan::max20, AppSettings::ClaudePlan::api};
} // namespace

ClaudePane::ClaudePane(const PaneContext &context, QWidget *parent)
    : FormSection(QStringLiteral("Claude Code"), parent)
    , m_settings(context.settings)
    , m_plan(new QComboBox)
    , m_budget(new QLineEdit)
    , m_notify(new QCheckBox(QStringLiteral("Notify me when a session waits for me")))
{
    setObjectName(QStringLiteral("claudeSettings"));
    m_plan->setAccessibleName(QStringLiteral("Plan"));
    for (AppSettings::ClaudePlan plan : kClaudePanePlans)
        m_plan->addItem(AppSettings::claudePlanLabel(plan), int(plan));
    addRow(PaneRows::titled(QStringLiteral("Plan"), m_plan));
    connect(m_plan, &QComboBox::activated, this,
            [this](int index) { m_settings.setClaudePlan(AppSettings::ClaudePlan(m_plan->itemData(index).toInt())); });

    m_budget->setAccessibleName(QStringLiteral("Daily budget"));
    m_budget->setPlaceholderText(QStringLiteral("Tokens, e.g. 20000000"));
    m_budget->setAlignment(Qt::AlignRight);
    addRow(PaneRows::titled(QStringLiteral("Daily budget"), m_budget));
    connect(m_budget, &QLineEdit::textEdited, this, &ClaudePane::budgetEdited);
    // Leaving the field shows the stored budget in the locale's own form, also after
    // input that changed nothing.
    connect(m_budget, &QLineEdit::editingFinished, this, [this] {
        m_budget->setText(QLocale().toString(m_settings.claudeDailyBudget()));
    });

    addRow(m_notify);
    connect(m_notify, &QCheckBox::clicked, this, [this](bool on) { m_settings.setClaudeNotifyWaiting(on); });

    for (auto changed : {&AppSettings::claudePlanChanged, &AppSettings::claudeDailyBudgetChanged,
                         &AppSettings::claudeNotifyWaitingChanged})
        connect(&m_settings, changed, this, &ClaudePane::showSettings);
    setFooter(QStringLiteral("Anthropic publishes no per-plan limits, so the % is against your own budget; 0 shows no %."));
    showSettings();
}

std::optional<qint64> ClaudePane::parseBudget(const QString &text, const QLocale &locale)
{
    bool ok = false;
    const qint64 tokens = locale.toLongLong(text.trimmed(), &ok);
    if (!ok || tokens < 0)
        return std::nullopt;
    return tokens;
}

void ClaudePane::budgetEdited(const QString &text)
{
    // Negative or unreadable input leaves the stored budget as it is.
    if (const std::optional<qint64> tokens = parseBudget(text, QLocale()))
        m_settings.setClaudeDailyBudget(*tokens);
}

void ClaudePane::showSettings()
{
    m_plan->setCurrentIndex(m_plan->findData(int(m_settings.claudePlan())));
    const qint64 budget = m_settings.claudeDailyBudget();
    if (parseBudget(m_budget->text(), QLocale()) != budget)
        m_budget->setText(QLocale().toString(budget));
    m_notify->setChecked(m_settings.claudeNotifyWaiting());
}
