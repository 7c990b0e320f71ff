#pragma once

#include <algorithm>

// The background services that start once launch has finished: each area's start, in the
// one order they start in. Each call returns at once, having started (or kept) its own
// loop; none is awaited. The link to the selected bar is not among them: the model starts
// it itself when it is created.
//
// A template over the model so that a test can hand in one whose areas record the calls.
namespace ServiceStart {

template<typename Model, typename Settings>
void run(Model &model, Settings &settings)
{
    model.setServiceSettings(&settings);
    // Never fewer layers counted as published than the settings ask for.
    model.cube().setLastPublishedVivoLayers(
        std::max(model.cube().lastPublishedVivoLayers(), int(std::clamp<qint64>(settings.vivoLayerCount(), 0, 1 << 16))));
    model.cube().startMusicPolling();
    model.publisher().startDailyCoverRefresh();
    model.barPages().startClaudeWatch();
    model.barPages().startBarDataServer();
    model.maintenance().startPresence();
    model.cube().resumeCubeRotation();
    model.maintenance().setBarFirewall(settings.barFirewall()); // on or off: called in both cases
    model.maintenance().startBarCycle();
}

} // namespace ServiceStart
