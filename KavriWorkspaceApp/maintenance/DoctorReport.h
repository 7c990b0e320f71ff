#pragma once

#include "foundation/WireLog.h"

#include <QString>

class AppSettings;
class Doctor;

// The plain-text status report a user pastes into a problem report: who is who, the chosen
// cards and bindings, the last diagnosis, the newest activity and the last wire-log lines,
// all passed through the wire log's report masking. It prints the doctor's last finished
// run, and reads the rest through the doctor's inputs; it does not run the diagnosis. Main
// thread; never fails.
namespace DoctorReport {
// How many activity entries and wire-log lines the report carries.
constexpr int activityEntries = 12;
constexpr int wireLogLines = 30;

QString text(const Doctor &doctor, const AppSettings &settings);
// What the report masks besides serials and addresses: every network name, place and
// secret the application holds.
WireLog::ReportMasks masks(const Doctor &doctor, const AppSettings &settings);
} // namespace DoctorReport
