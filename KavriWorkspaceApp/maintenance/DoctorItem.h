#pragma once

#include "maintenance/DoctorAction.h"

#include <QString>
#include <QUuid>

#include <optional>

// One line of the diagnosis: what was found about one link of the chain to the bar, how
// bad it is, and the repair the app can make itself, if any. Made once, never edited; every
// line gets a fresh identity, so two runs that find the same differ only in their ids.
struct DoctorItem {
    // Worst first: lists sort by the raw value.
    enum class State { fail = 0, warn = 1, info = 2, ok = 3 };

    QUuid id;
    QString group;
    QString name;
    State state = State::info;
    QString detail;
    std::optional<DoctorAction> action;

    static DoctorItem make(QString group, QString name, State state, QString detail,
                           std::optional<DoctorAction> action = std::nullopt)
    {
        return DoctorItem{QUuid::createUuid(), std::move(group), std::move(name), state, std::move(detail), std::move(action)};
    }

    static int rawValue(State state) { return int(state); }
    // None outside 0 to 3.
    static std::optional<State> fromRawValue(int raw)
    {
        if (raw < 0 || raw > 3)
            return std::nullopt;
        return State(raw);
    }
    // Four characters wide, so the report's lines line up.
    static QString reportLabel(State state)
    {
        switch (state) {
        case State::fail:
            return QStringLiteral("FAIL");
        case State::warn:
            return QStringLiteral("WARN");
        case State::info:
            return QStringLiteral("info");
        case State::ok:
            return QStringLiteral("OK  ");
        }
        return QStringLiteral("info");
    }
    // The same finding: everything but the identity.
    bool sameFinding(const DoctorItem &other) const
    {
        return group == other.group && name == other.name && state == other.state && detail == other.detail
            && action == other.action;
    }

    friend bool operator==(const DoctorItem &, const DoctorItem &) = default;
};

// States compare by their raw value (the language's own order of a scoped enumeration):
// fail < warn < info < ok.
inline size_t qHash(DoctorItem::State state, size_t seed = 0) { return ::qHash(int(state), seed); }
