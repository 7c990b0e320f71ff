#pragma once

#include "maintenance/DoctorItem.h"

#include <QList>
#include <QStringList>

class AppModel;
class AppSettings;

// The demo state the screenshot mode shows: the activity messages, the debug bridge, presence
// and a diagnosis. Only members the model's areas let others set are filled; the rest shows
// as the fresh model has it.
namespace SnapshotSeed {
// The six activity messages, oldest first.
QStringList messages();
void seed(AppModel &model, AppSettings &settings);
// The diagnosis lines shown on the overview.
QList<DoctorItem> doctorItems(const AppModel &model, const AppSettings &settings);
void seedDoctor(AppModel &model, AppSettings &settings);
} // namespace SnapshotSeed
