#pragma once

#include "feeds/walk/Walks.h"

#include <QMetaType>

// The walk rules' types as test-table columns.
Q_DECLARE_METATYPE(Walks::Span)
Q_DECLARE_METATYPE(Walks::Slot)
