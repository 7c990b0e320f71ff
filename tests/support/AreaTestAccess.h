#pragma once

#include "cube/CubeArea.h"
#include "maintenance/Doctor.h"
#include "maintenance/MaintenanceArea.h"
#include "publishing/PagePublisher.h"
#include "software/SoftwareArea.h"

// Sets an area's own members directly, for tests that need a state the real operations
// reach only over the network or with time. Each area runs its change rules as it does for
// its own assignments.

struct CubeAreaTestAccess {
    static void setThemeRunning(CubeArea &cube, bool value) { cube.setThemeRunning(value); }
    static void setCurrentThemeLabel(CubeArea &cube, const QString &value) { cube.setCurrentThemeLabel(value); }
    static void storeVivoWiFi(CubeArea &cube, const CubeArea::ModuleWiFiMap &value) { cube.storeVivoWiFi(value); }
    static void setVivoLayerImages(CubeArea &cube, const CubeArea::LayerImageMap &value) { cube.setVivoLayerImages(value); }
    static void setVivoWiFiState(CubeArea &cube, const OptionalInt &value) { cube.setVivoWiFiState(value); }
    static void setCubeProgress(CubeArea &cube, const StepProgress &value) { cube.setCubeProgress(value); }
    static void setVivoLayerIndex(CubeArea &cube, int value) { cube.setVivoLayerIndex(value); }
    static void setLastCubeDigest(CubeArea &cube, const OptionalBytes &value) { cube.setLastCubeDigest(value); }
};

struct MaintenanceAreaTestAccess {
    static void storeBarHome(MaintenanceArea &area, const BarHomeStatus &value) { area.storeBarHome(value); }
    static void setBarFirewallWanted(MaintenanceArea &area, bool value) { area.setBarFirewallWanted(value); }
    static void setBarCycleStatus(MaintenanceArea &area, const QString &value) { area.setBarCycleStatus(value); }
};

struct DoctorTestAccess {
    static void setDoctorRunning(Doctor &doctor, bool value) { doctor.setDoctorRunning(value); }
    // What the doctor reads, for a test to replace one source.
    static DoctorInputs &inputs(Doctor &doctor) { return doctor.m_inputs; }
};

struct PagePublisherTestAccess {
    static void setPageProgress(PagePublisher &publisher, const StepProgress &value) { publisher.setPageProgress(value); }
};

struct SoftwareAreaTestAccess {
    static void setTurnedOffApps(SoftwareArea &software, const SoftwareArea::TextSet &value) { software.setTurnedOffApps(value); }
    static void setAppBusy(SoftwareArea &software, const OptionalText &value) { software.setAppBusy(value); }
    static void setAppStoreError(SoftwareArea &software, const OptionalText &value) { software.setAppStoreError(value); }
    static void setBarAppBusy(SoftwareArea &software, const OptionalText &value) { software.setBarAppBusy(value); }
    static void setStaleCatalogue(SoftwareArea &software, const SoftwareArea::VersionCodeMap &value) { software.setStaleCatalogue(value); }
    static void setBarSoftware(SoftwareArea &software, const BarSoftwareStatus &value) { software.setBarSoftware(value); }
    static void setBarSoftwareBusy(SoftwareArea &software, const OptionalText &value) { software.setBarSoftwareBusy(value); }
};
