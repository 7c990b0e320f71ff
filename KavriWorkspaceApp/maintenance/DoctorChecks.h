#pragma once

#include "maintenance/DoctorItem.h"

#include <QList>

#include <qcoro/qcorotask.h>

class AppSettings;
class Doctor;

// The checks of one diagnosis run, in the order they are made: the bar, its pages, the
// picture cube, the sense cube, the knob, the modules, then this computer's services. They
// read the doctor's inputs as each step reaches them and wait only for the bar and the
// weather. A doctor or an owner of the inputs that goes away mid-run ends the run with what
// it has.
namespace DoctorChecks {
QCoro::Task<QList<DoctorItem>> run(Doctor *doctor, AppSettings *settings);
// The picture cube's lines; none attached gives the one line that says so.
QCoro::Task<QList<DoctorItem>> cube(Doctor *doctor, AppSettings *settings);
} // namespace DoctorChecks
