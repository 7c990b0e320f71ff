#pragma once

#include "maintenance/AdbStatus.h"
#include "views/rows/StepRow.h"

#include <QList>
#include <QString>

// One numbered step of the debug bridge's setup, as the last check found it.
struct AdbStep {
    int number = 0;
    QString title;
    bool done = false;
    QString status; // one sentence

    // The three steps: the tool, the bar accepting this computer, the bridge kept on.
    static QList<AdbStep> steps(const AdbStatus &status);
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
