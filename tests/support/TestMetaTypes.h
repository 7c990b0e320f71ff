#pragma once

// Test-data types that several tests of one program use. Each may be declared once per
// program's translation unit, so they are declared here rather than in each test.
#include "core/NavItem.h"
#include "design/DesignKit.h"
#include "foundation/SecretAccount.h"

#include <QMetaType>

#include <optional>

using OptionalText = std::optional<QString>;

Q_DECLARE_METATYPE(NavItem)
Q_DECLARE_METATYPE(SecretAccount)
Q_DECLARE_METATYPE(DesignKit::ColorRole)
Q_DECLARE_METATYPE(OptionalText)
