#pragma once

#include "protocol/DiveVezSession.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The one line that says what the bar (its page) or the picture cube (its card) shows
// now. The status section shows it plain; the Overview adds the time of the last publish
// or send.
namespace DeviceStatusText {
// What the line is made from, as the model publishes it.
struct Facts {
    // The bar.
    std::optional<QString> currentPageId;
    QList<DiveVezSession::PageInfo> pages;
    bool pagePublished = false; // the settings' quillmorPagePublished
    std::optional<QDateTime> lastPagePublishedAt;
    // The cube.
    bool cubePackageStale = false;
    std::optional<qint64> layerShowing; // counted from 1
    QStringList layerNames;
    std::optional<QDateTime> lastCubeSentAt;
    friend bool operator==(const Facts &, const Facts &) = default;
};

QString showing(const Facts &facts, bool cube, bool withTime);
} // namespace DeviceStatusText
