#pragma once

#include "core/shared/CubeCondition.h"
#include "protocol/AttachedModule.h"
#include "protocol/DiveVezSession.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class AppSettings;

// What the maintenance area reads and writes of the model and the other areas, reached
// when called. The model fills them; an empty member stands for nothing there. What it
// learns of the cube it tells through its signals, which the model connects.
struct MaintenanceNeighbours {
    // The modules attached to the selected bar, as last listed.
    std::function<QList<AttachedModule>()> modules;
    // The picture cube's condition as the cube area holds it.
    std::function<CubeCondition()> cube;
    // The bar's launcher pages as last listed, and their store.
    std::function<QList<DiveVezSession::PageInfo>()> divevezPages;
    std::function<void(const QList<DiveVezSession::PageInfo> &)> setDivevezPages;
    std::function<void()> publishQuillmorPage;
    // Starts the link to the selected bar again.
    std::function<void()> startLink;
    // Shows the cube page with its Wi-Fi sheet open.
    std::function<void()> showCubeWiFiSheet;
    // The companion APK file `name` + ".apk" beside the executable; none when the build has none.
    std::function<std::optional<QString>(const QString &name)> bundledAPK;
    // The version the bar lists for the companion page `pageId`; none when not listed.
    std::function<std::optional<QString>(const QString &pageId)> barAppVersion;
    // Whether the bar's app list has been read and holds anything.
    std::function<bool()> barAppsKnown;
};
