#include "maintenance/Doctor.h"

#include "core/AreaContext.h"
#include "core/Published.h"
#include "foundation/Timing.h"
#include "maintenance/DoctorChecks.h"

#include <QPointer>

#include <algorithm>
#include <stdexcept>

Doctor::Doctor(const AreaContext &context, Seams seams, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_seams(std::move(seams))
{
}

Doctor::~Doctor() = default;

void Doctor::setDoctorItems(const QList<DoctorItem> &value) { Published::assign(this, m_doctorItems, value, &Doctor::doctorItemsChanged); }
void Doctor::setDoctorRunning(bool value) { Published::assign(this, m_doctorRunning, value, &Doctor::doctorRunningChanged); }
void Doctor::setDoctorRanAt(const OptionalTime &value) { Published::assign(this, m_doctorRanAt, value, &Doctor::doctorRanAtChanged); }

QList<DoctorItem> Doctor::sorted(QList<DoctorItem> items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const DoctorItem &a, const DoctorItem &b) { return a.state < b.state; });
    return items;
}

void Doctor::runDoctor()
{
    AppSettings *settings = m_context.settings;
    if (m_doctorRunning || !m_inputs.owner)
        return;
    // Set before the first wait, so a second press while this one waits is ignored.
    setDoctorRunning(true);
    [](QPointer<Doctor> self, AppSettings *settings) -> QCoro::Task<> {
        auto checking = DoctorChecks::run(self.data(), settings);
        QList<DoctorItem> items = co_await std::move(checking);
        if (!self)
            co_return;
        self->setDoctorItems(sorted(std::move(items)));
        self->setDoctorRunning(false);
        self->setDoctorRanAt(Timing::now());
    }(this, settings);
}

QCoro::Task<OpenMeteo::Now> Doctor::resolveWeather(AppSettings *settings, bool metric) const
{
    const auto resolve = m_seams.resolveWeather; // this area may go while the weather is asked for
    if (!resolve)
        throw std::runtime_error("no weather source");
    auto resolving = resolve(settings, metric);
    co_return co_await std::move(resolving);
}
