#pragma once

// The diagnosis of the bar: its checks, the lines they give and the repairs they offer.
//
// Model members held here: doctorItems, doctorRunning, doctorRanAt.

#include "core/StateTypes.h"
#include "maintenance/DoctorItem.h"

#include <QList>
#include <QObject>

struct AreaContext;

class Doctor : public QObject
{
    Q_OBJECT
public:
    Q_PROPERTY(QList<DoctorItem> doctorItems READ doctorItems NOTIFY doctorItemsChanged)
    Q_PROPERTY(bool doctorRunning READ doctorRunning NOTIFY doctorRunningChanged)
    Q_PROPERTY(OptionalTime doctorRanAt READ doctorRanAt NOTIFY doctorRanAtChanged)

    explicit Doctor(const AreaContext &context, QObject *parent = nullptr);
    ~Doctor() override;

    // ---- State

    const QList<DoctorItem> &doctorItems() const { return m_doctorItems; }
    bool doctorRunning() const { return m_doctorRunning; }
    const OptionalTime &doctorRanAt() const { return m_doctorRanAt; }

    void setDoctorItems(const QList<DoctorItem> &value);
    void setDoctorRunning(bool value);
    void setDoctorRanAt(const OptionalTime &value);

    // ---- Operations

    // Runs every check once and lists what it found.
    void run();

Q_SIGNALS:
    void doctorItemsChanged();
    void doctorRunningChanged();
    void doctorRanAtChanged();

private:
    const AreaContext &m_context;

    QList<DoctorItem> m_doctorItems;
    bool m_doctorRunning{false};
    OptionalTime m_doctorRanAt;
};
