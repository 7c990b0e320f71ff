#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// Short names for the optional values the model and its areas publish.
using OptionalText = std::optional<QString>;
using OptionalTime = std::optional<QDateTime>;
using OptionalInt = std::optional<int>;
using OptionalBool = std::optional<bool>;
using OptionalBytes = std::optional<QByteArray>;
