#pragma once

#include "feeds/tide/TideStations.h"

#include <QMetaType>

// The tide records as test-table columns.
Q_DECLARE_METATYPE(TideStation)
Q_DECLARE_METATYPE(TideStations::Entry)
