#pragma once

// The diagnosis of the chain from this computer to the bar and its modules: one run at a
// time, its lines sorted worst first and published whole at the end.
//
// Model members held here: doctorItems, doctorRunning, doctorRanAt.

#include "core/StateTypes.h"
#include "core/shared/DoctorSeams.h"
#include "maintenance/DoctorInputs.h"
#include "maintenance/DoctorItem.h"

#include <QList>
#include <QObject>

#include <qcoro/qcorotask.h>

class AppSettings;
struct AreaContext;

class Doctor : public QObject
{
    Q_OBJECT
public:
    Q_PROPERTY(QList<DoctorItem> doctorItems READ doctorItems NOTIFY doctorItemsChanged)
    Q_PROPERTY(bool doctorRunning READ doctorRunning NOTIFY doctorRunningChanged)
    Q_PROPERTY(OptionalTime doctorRanAt READ doctorRanAt NOTIFY doctorRanAtChanged)

    using Seams = DoctorSeams;

    Doctor(const AreaContext &context, Seams seams = {}, QObject *parent = nullptr);
    ~Doctor() override;

    // ---- State

    const QList<DoctorItem> &doctorItems() const { return m_doctorItems; }
    bool doctorRunning() const { return m_doctorRunning; }
    const OptionalTime &doctorRanAt() const { return m_doctorRanAt; }

    // The screenshot mode shows a finished run.
    void setDoctorItems(const QList<DoctorItem> &value);
    void setDoctorRanAt(const OptionalTime &value);

    // What the checks and the report read elsewhere; the model fills it once it has made
    // every area. Without it a run finds nothing to check.
    void setInputs(DoctorInputs inputs) { m_inputs = std::move(inputs); }
    const DoctorInputs &inputs() const { return m_inputs; }
    const Seams &seams() const { return m_seams; }

    // ---- Operations

    // Returns at once. Ignored while a run is under way; otherwise marks the run before
    // anything waits, runs the checks, sorts their lines worst first (lines of the same
    // state keep their order) and publishes them, then the end time.
    void runDoctor();
    // The weather for the weather line, through the seam.
    QCoro::Task<OpenMeteo::Now> resolveWeather(AppSettings *settings, bool metric) const;

    // Worst first; a stable sort.
    static QList<DoctorItem> sorted(QList<DoctorItem> items);

Q_SIGNALS:
    void doctorItemsChanged();
    void doctorRunningChanged();
    void doctorRanAtChanged();

private:
    friend struct DoctorTestAccess; // tests/support: sets the area's own members

    void setDoctorRunning(bool value);

    const AreaContext &m_context;
    const Seams m_seams;
    DoctorInputs m_inputs;

    QList<DoctorItem> m_doctorItems;
    bool m_doctorRunning{false};
    OptionalTime m_doctorRanAt;
};
