#pragma once

#include "core/WorkHold.h"
#include "foundation/Store.h"
#include "protocol/DiveVezSession.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class AppSettings;
class PushRouter;
class AreaSignals;
class BarIoThread;
class QSettings;

// What an area of the application reaches outside itself: never the whole model, only
// these. The model owns one context and hands it to every area it creates; an area keeps a
// reference for its life. Time comes from Timing (process-wide; tests scale it).
//
// An area's own test seams (tools, addresses, fakes) go in a `Seams` struct of the area,
// kept by `AppModel::Environment` under the area's name and handed over at creation.
struct AreaContext {
    Store *store = nullptr;
    QSettings *defaults = nullptr;     // the application's user defaults
    BarIoThread *barIo = nullptr;      // where the bar's clients and sessions run
    AreaSignals *announcements = nullptr; // what the model tells every area
    QPointer<AppSettings> settings;    // set when the services start; null before
    PushRouter *pushes = nullptr;      // where an area registers the pushes and bar commands it answers

    // The selected paired bar, none while no bar is selected.
    std::function<std::optional<Store::PairedDiveVez>()> selectedBar;
    // The session for one operation on a paired bar; none without a stored token.
    std::function<std::optional<DiveVezSession>(const Store::PairedDiveVez &)> session;
    // The address to reach a bar at now: its latest discovery, else its pairing's.
    std::function<std::optional<QString>(const QString &serial)> address;
    // Whether the link to the selected bar is connected.
    std::function<bool()> linkConnected;
    // The serial of the attached picture cube, when there is one.
    std::function<std::optional<QString>()> cubeSerial;
    // Reports to the user: the status line and the activity log.
    std::function<void(const QString &)> say;
    // The model's busy flag, held while a longer operation on the bar runs.
    std::function<WorkHold()> holdWork;
    std::function<bool()> isWorking;

    // The session for the selected bar; none without a selected bar or a stored token.
    std::optional<DiveVezSession> selectedSession() const
    {
        const std::optional<Store::PairedDiveVez> bar = selectedBar();
        return bar ? session(*bar) : std::nullopt;
    }
};
