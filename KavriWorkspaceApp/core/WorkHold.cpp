/*
 * Ties the model's busy flag to each hold's lifetime: a move hands the claim over and leaves the
 * source empty, and exchanging m_model for null makes releaseWork run at most once per claim.
 */
#include "core/WorkHold.h"

#include "core/AppModel.h"

WorkHold::WorkHold(AppModel *model)
    : m_model(model)
{
}

WorkHold::WorkHold(WorkHold &&other) noexcept
    : m_model(std::exchange(other.m_model, nullptr))
{
}

WorkHold &WorkHold::operator=(WorkHold &&other) noexcept
{
    if (this != &other) {
        release();
        m_model = std::exchange(other.m_model, nullptr);
    }
    return *this;
}

WorkHold::~WorkHold()
{
    release();
}

void WorkHold::release()
{
    if (AppModel *model = std::exchange(m_model, nullptr))
        model->releaseWork();
}
