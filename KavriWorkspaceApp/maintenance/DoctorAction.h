#pragma once

#include <QString>

#include <functional>

// A repair the diagnosis offers: the title of its button and what it runs (main thread).
// Two actions are the same when their titles are: what they run cannot be compared.
struct DoctorAction {
    QString title;
    std::function<void()> run;

    friend bool operator==(const DoctorAction &a, const DoctorAction &b) { return a.title == b.title; }
};
