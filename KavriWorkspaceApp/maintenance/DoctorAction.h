#pragma once

#include <QPointer>
#include <QString>

#include <functional>

// A repair the diagnosis offers: the title of its button and what it runs. `run` is called
// on the main thread and returns at once; a repair that talks to the bar starts its own
// task. Two actions are the same when their titles are: what they run cannot be compared.
struct DoctorAction {
    QString title;
    std::function<void()> run;

    // A repair that acts on `owner` and does nothing once it is gone.
    template<typename Owner, typename Body>
    static DoctorAction on(Owner *owner, QString title, Body body)
    {
        return DoctorAction{std::move(title), [guard = QPointer<Owner>(owner), body = std::move(body)]() {
                                if (guard)
                                    body(*guard);
                            }};
    }

    friend bool operator==(const DoctorAction &a, const DoctorAction &b) { return a.title == b.title; }
};
