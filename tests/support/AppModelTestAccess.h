#pragma once

#include "core/AppModel.h"

// Sets the model's own members directly, for tests that need a state the real operations
// reach only over the network or with time. The model runs its change rules as it does for
// its own assignments.
struct AppModelTestAccess {
    static void setPaired(AppModel &model, const AppModel::PairedList &value) { model.setPaired(value); }
    static void setSelectedSerial(AppModel &model, const AppModel::OptionalText &value) { model.setSelectedSerial(value); }
    static void setModules(AppModel &model, const QList<AttachedModule> &value) { model.setModules(value); }
    // A picture cube with `serial` as the selected bar's one module.
    static void attachCube(AppModel &model, const QString &serial)
    {
        AttachedModule cube;
        cube.deviceId = QStringLiteral("256");
        cube.name = QStringLiteral("DezeRude");
        cube.type = QStringLiteral("VIVO_CUBE");
        cube.online = true;
        cube.serial = serial;
        model.setModules({cube});
    }
    // The settings the areas read, without the announcement that the services start with:
    // for tests of one area's loop, where presence must not follow the setting by itself.
    static void useSettings(AppModel &model, AppSettings *settings) { model.m_context.settings = settings; }
    static void setIsScanning(AppModel &model, bool value) { model.setIsScanning(value); }
    static void setStatusLine(AppModel &model, const QString &value) { model.setStatusLine(value); }
    static void setPairingStartedAt(AppModel &model, const AppModel::OptionalTime &value) { model.setPairingStartedAt(value); }
    static void setLink(AppModel &model, const AppModel::LinkState &value) { model.setLink(value); }
    // What the link's pushes leave behind.
    static void setPushes(AppModel &model, qint64 count, const AppModel::OptionalTime &lastAt,
                          const AppModel::OptionalTime &lastVolumeAt)
    {
        model.setPushCount(count);
        model.setLastPushAt(lastAt);
        model.setLastVolumePushAt(lastVolumeAt);
    }
    static void setAddressChecks(AppModel &model, const AppModel::TextSet &value) { model.setAddressChecks(value); }
    // The list as it is shown, without the checks that discovery's results start.
    static void setDiscovered(AppModel &model, const QList<DiveVez> &value) { model.setDiscovered(value); }
    // Discovery's results arriving: the list is taken and moved bars are checked.
    static void discover(AppModel &model, const QList<DiveVez> &found)
    {
        model.setDiscovered(found);
        for (const DiveVez &bar : found)
            model.checkMovedAddress(bar);
    }
};
