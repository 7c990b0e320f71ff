#pragma once

#include <QPointer>

class AppModel;

// One operation's claim on the model's busy flag (`AppModel::isWorking`): the flag is true
// while any hold is alive, so one operation ending cannot clear the flag under another.
// Move-only; released when destroyed, by release(), or never when the model is gone.
class WorkHold
{
public:
    WorkHold() = default; // holds nothing
    WorkHold(WorkHold &&other) noexcept;
    WorkHold &operator=(WorkHold &&other) noexcept;
    WorkHold(const WorkHold &) = delete;
    WorkHold &operator=(const WorkHold &) = delete;
    ~WorkHold();

    // Gives the claim back now; later calls do nothing.
    void release();
    bool isHeld() const { return !m_model.isNull(); }

private:
    friend class AppModel;
    explicit WorkHold(AppModel *model);

    QPointer<AppModel> m_model;
};
