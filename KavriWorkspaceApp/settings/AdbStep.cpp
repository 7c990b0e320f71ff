/*
 * Turns the last AdbStatus into the three numbered setup steps and shows one of them as a row.
 * steps() decides done and a one-sentence status for each step, and accessibleText() joins them
 * for screen readers. AdbStepRow::setStep() then draws the symbol, title and status.
 */
#include "settings/AdbStep.h"

QStringList AdbStep::titles()
{
    return {QStringLiteral("adb on this computer"), QStringLiteral("WiFi ADB on at the bar"), QStringLiteral("Stays on after a reboot")};
}

QList<AdbStep> AdbStep::steps(const AdbStatus &status)
{
    const bool found = status.adbPath.has_value();
    // An unknown WiFi state counts as not accepted, and so does a bar that has not yet allowed
    // this computer.
    const bool accepted = status.wifi.value_or(false) && !status.unauthorized;
    const bool staysOn = status.persistent.value_or(false);
    QString waiting = status.unauthorized
                          ? QStringLiteral("On the bar, tick Always allow from this computer and tap Allow.")
                          : QStringLiteral("Switch on WiFi ADB in the bar's Developer options.");
    const QStringList title = titles();
    // Step 3's done comes from persistence alone, but its hint asks for step 2 first while step 2
    // is not done.
    return {
        {1, title.at(0), found,
         found ? QStringLiteral("Found.") : QStringLiteral("Install Android's platform tools.")},
        {2, title.at(1), accepted,
         accepted ? QStringLiteral("The bar accepts this computer.") : waiting},
        {3, title.at(2), staysOn,
         staysOn    ? QStringLiteral("Comes back by itself after a reboot.")
         : accepted ? QStringLiteral("Press Keep On After Reboots once.")
                    : QStringLiteral("Needs step 2 first.")},
    };
}

QString AdbStep::accessibleText() const
{
    // Example: number 1, done, status "Found." gives "Step 1, adb on this computer: done. Found."
    return QStringLiteral("Step %1, %2: %3. %4")
        .arg(QString::number(number), title, done ? QStringLiteral("done") : QStringLiteral("not done"), status);
}

AdbStepRow::AdbStepRow(QWidget *parent)
    : StepRow(Look{}, parent)
{
}

void AdbStepRow::setStep(const AdbStep &step)
{
    m_step = step;
    if (step.done)
        setSymbol(QStringLiteral("checkmark.circle.fill"), DesignKit::ColorRole::green);
    else
        setSymbol(QString::number(step.number) + QStringLiteral(".circle"), DesignKit::ColorRole::secondaryLabel);
    setTitle(step.title);
    setText(step.status);
    setAccessibleName(step.accessibleText());
}
