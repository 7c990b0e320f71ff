#pragma once

#include "core/shared/OpenMeteo.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

class AppSettings;

// What tests replace in the doctor; empty members take the real thing.
struct DoctorSeams {
    // The weather now for the settings; empty: the weather area's resolveWeather.
    std::function<QCoro::Task<OpenMeteo::Now>(AppSettings *settings, bool metric)> resolveWeather;
    // Asks whether to forget a bar whose certificate changed, showing both fingerprints;
    // `answer` gets true for "Forget". Must not block. Empty: nobody is asked and the bar is
    // kept; the shell hands in a window-modal question.
    std::function<void(const QString &pinned, const QString &presented, std::function<void(bool forget)> answer)>
        confirmPairAgain;
    // Opens the Location & Units settings (the weather check's action); the shell hands it in.
    std::function<void()> openLocationSettings;
};
