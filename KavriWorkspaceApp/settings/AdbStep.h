#pragma once

#include "maintenance/AdbStatus.h"
#include "views/rows/StepRow.h"

#include <QList>
#include <QString>
#include <QStringList>

// One numbered step of the debug bridge's setup, as the last check found it.
struct AdbStep {
    int number = 0;
    QString title;
    bool done = false;
    QString status; // one sentence

    // The three steps: the tool, the bar accepting this computer, the bridge kept on. The
    // help's walk-through numbers the same steps under the same titles.
    static QList<AdbStep> steps(const AdbStatus &status);
    static QStringList titles();
    // What a screen reader says for the row.
    QString accessibleText() const;

    friend bool operator==(const AdbStep &, const AdbStep &) = default;
};

// A setup step as a row: a green tick when done, else its number in a circle, beside the
// title and its status.
class AdbStepRow : public StepRow
{
    Q_OBJECT
public:
    explicit AdbStepRow(QWidget *parent = nullptr);
    void setStep(const AdbStep &step);
    const AdbStep &step() const { return m_step; }

private:
    AdbStep m_step;
};
