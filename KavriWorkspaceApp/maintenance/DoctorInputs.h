#pragma once

#include "core/StateTypes.h"
#include "core/shared/CubeCondition.h"
#include "foundation/Store.h"
#include "maintenance/DoctorAction.h"
#include "protocol/AttachedModule.h"
#include "protocol/DiveVezLink.h"
#include "protocol/DiveVezSession.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppSettings;

// What the diagnosis and the status report read of the model and the other areas, and the
// repairs they offer there. The model fills it once; every member is reached when called,
// so a run reads the state as each step reaches it. `owner` is the object whose life bounds
// every member: a run ends, and a repair does nothing, once it is gone.
struct DoctorInputs {
    // One entry of the activity log.
    struct Activity {
        QDateTime time;
        QString text;
    };

    QPointer<QObject> owner;
    Store *store = nullptr;

    // ---- The bar, its link and its modules
    std::function<QList<Store::PairedDiveVez>()> pairedBars;
    std::function<std::optional<Store::PairedDiveVez>()> selectedBar;
    // The address the selected bar is reached at now; none when unknown.
    std::function<std::optional<QString>()> selectedAddress;
    std::function<std::optional<DiveVezSession>(const Store::PairedDiveVez &)> session;
    std::function<DiveVezLink::State()> link;
    std::function<qint64()> pushCount;
    std::function<OptionalTime()> lastPushAt;
    std::function<OptionalTime()> lastVolumePushAt;
    std::function<QList<AttachedModule>()> modules;
    // The attached picture cube's serial, and its condition.
    std::function<std::optional<QString>()> cubeSerial;
    std::function<CubeCondition()> cube;
    // The activity log, newest first.
    std::function<QList<Activity>()> activity;
    // This computer's sound output: its name and volume (none without a volume control).
    std::function<QString()> audioName;
    std::function<std::optional<int>()> audioVolume;

    // ---- The bar's pages and the data server
    QString quillmorPageId; // the id of this computer's own page on the bar
    std::function<OptionalText()> currentPageId;
    std::function<QList<DiveVezSession::PageInfo>()> foreignPages;
    std::function<void(const QList<DiveVezSession::PageInfo> &)> setDivevezPages;
    std::function<OptionalTime()> lastCoverRefreshAt;
    std::function<OptionalText()> barDataError;
    std::function<OptionalText()> barDataURL;

    // ---- What the report masks besides what the settings hold
    // The pages' service keys as the store holds them now, and the places the weather area
    // knows.
    std::function<QStringList()> pageSecrets;
    std::function<QStringList()> weatherPlaces;

    // ---- The maintenance area's reads and repairs of the cube
    std::function<QCoro::Task<>()> refreshDeviceState;
    std::function<DoctorAction(const QString &cubeSerial)> hotspotAction;
    std::function<void(const QString &cubeSerial)> turnCubeScreenOn;

    // ---- Repairs elsewhere
    std::function<void()> scan;
    std::function<void()> refreshModules;
    std::function<void()> startLink;
    std::function<void(const Store::PairedDiveVez &)> forget;
    std::function<void()> showBarPage;
    std::function<void()> showCubeWiFiSheet;
    std::function<void()> publishQuillmorPage;
    std::function<void(const QString &cubeSerial)> recoverCubeDisplay;
    std::function<void()> sendToCube;

    // A repair titled `title` that runs `body` while the owner lives.
    DoctorAction action(QString title, std::function<void()> body) const
    {
        return DoctorAction::on(owner.data(), std::move(title), [body = std::move(body)](QObject &) { body(); });
    }
};
