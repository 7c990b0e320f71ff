#include "maintenance/Doctor.h"

#include "core/AreaContext.h"
#include "core/Published.h"

Doctor::Doctor(const AreaContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

Doctor::~Doctor() = default;

void Doctor::setDoctorItems(const QList<DoctorItem> &value) { Published::assign(this, m_doctorItems, value, &Doctor::doctorItemsChanged); }
void Doctor::setDoctorRunning(bool value) { Published::assign(this, m_doctorRunning, value, &Doctor::doctorRunningChanged); }
void Doctor::setDoctorRanAt(const OptionalTime &value) { Published::assign(this, m_doctorRanAt, value, &Doctor::doctorRanAtChanged); }

void Doctor::run()
{
}
