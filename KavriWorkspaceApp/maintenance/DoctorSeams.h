#pragma once

#include "feeds/weather/OpenMeteo.h"

#include <qcoro/qcorotask.h>

#include <QString>

#include <functional>

class AppSettings;

// What tests replace in the doctor; empty members take the real thing.
struct DoctorSeams {
    // The weather now for the settings; empty: the weather area's resolveWeather.
    std::function<QCoro::Task<OpenMeteo::Now>(AppSettings *settings, bool metric)> resolveWeather;
    // Asks whether to forget a bar whose certificate changed, showing both fingerprints;
    // `answer` gets true for "Forget". Must not block. Empty: a window-modal question.
    std::function<void(const QString &pinned, const QString &presented, std::function<void(bool forget)> answer)>
        confirmPairAgain;
};
