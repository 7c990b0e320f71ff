#pragma once

#include <QString>

#include <optional>

// One line of the bar's diagnosis.
struct DoctorItem {
    enum class State { fail, warn, info, ok };
    QString id;
    QString group;
    QString name;
    State state = State::info;
    QString detail;
    std::optional<QString> action; // the repair offered, if any

    friend bool operator==(const DoctorItem &, const DoctorItem &) = default;
};
