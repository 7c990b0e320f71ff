#pragma once

#include <algorithm>

// The background services that start once launch has finished, in the one order they
// start in. Each call returns at once, having started (or kept) its own loop; none is
// awaited. The link to the selected bar is not among them: the model starts it itself
// when it is created.
//
// A template over the model so that a test can hand in one that records the calls.
namespace ServiceStart {

template<typename Model, typename Settings>
void run(Model &model, Settings &settings)
{
    model.setServiceSettings(&settings);
    // Never fewer layers counted as published than the settings ask for.
    model.setLastPublishedVivoLayers(
        std::max(model.lastPublishedVivoLayers(), int(std::clamp<qint64>(settings.vivoLayerCount(), 0, 1 << 16))));
    model.startMusicPolling(&settings);
    model.startDailyCoverRefresh(&settings);
    model.startClaudeWatch(&settings);
    model.startBarDataServer(&settings);
    model.startPresence(&settings);
    model.resumeCubeRotation();
    model.setBarFirewall(settings.barFirewall()); // on or off: called in both cases
    model.startBarCycle(&settings);
}

} // namespace ServiceStart
