// When the Haven pane's live line gives up on a quiet stream: after the last message it must
// turn from "Connected · n messages" back to "Saved. …" no sooner than 60 s and no later than
// 63 s (its 3-s redraw), with nothing published by the feed. The real feed on a loopback
// stream, the real pane offscreen, time and the wall clock scaled together; each iteration
// is one quiet spell begun at another point of the redraw's rhythm, and its time is the
// spell's length in the pane's own seconds (min and max as counters).
#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/haven/HavenFeed.h"
#include "feeds/haven/HavenPlacesPane.h"
#include "feeds/haven/HavenSettings.h"
#include "foundation/Timing.h"
#include "support/LoopbackWebSocketStub.h"
#include "views/labels/StatusLabel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

namespace {

constexpr double kScale = 0.02; // 60 s of the pane in 1.2 s

const QString kSaved = QStringLiteral("Saved. Connects while Haven is on the bar.");

// Turns the event loop until `done` holds or `seconds` of the pane's time have gone by.
template<typename Done>
bool spinUntil(Done done, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > Timing::msecs(seconds))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void BM_HavenLiveLineWindow(benchmark::State &state)
{
    Timing::setScale(kScale);
    // The wall clock runs at the same pace as the scaled waits.
    const QDateTime origin = QDateTime::currentDateTimeUtc();
    QElapsedTimer wall;
    wall.start();
    Timing::setWallClock([origin, wall] { return origin.addMSecs(qint64(double(wall.nsecsElapsed()) / 1e6 / kScale)); });

    QTemporaryDir dir;
    LoopbackWebSocketStub stub;
    const QString key = QStringLiteral("k1");
    FeedContext feedContext;
    feedContext.pageId = QStringLiteral("haven");
    feedContext.secret = [key](const QString &) { return key; };
    feedContext.pageWanted = [] { return true; };
    HavenFeed feed(feedContext, HavenFeed::Seams{stub.url(), std::nullopt, dir.path()});
    SettingsSecrets none{[] { return std::optional<QString>(); }, [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
    AppSettings appSettings(none, dir.path());
    PaneContext context{QStringLiteral("haven"), appSettings};
    context.secret = [key](const QString &) { return key; };
    context.feed = &feed;
    HavenPlacesPane::Seams places;
    places.folder = dir.path();
    places.sheet.map.tileTemplate = QString();
    HavenSettings pane(context, places);
    pane.show();
    feed.start();
    if (!spinUntil([&] { return stub.subscriptions().size() == 1; }, 60)) {
        state.SkipWithError("the feed did not subscribe");
        return;
    }

    QRandomGenerator random(45);
    double shortest = std::numeric_limits<double>::max();
    double longest = 0;
    int messages = 0;
    for (auto _ : state) {
        // Begin the spell at another point of the redraw's 3 s.
        const int before = messages;
        QThread::msleep(random.bounded(Timing::msecs(HavenSettings::liveSeconds)));
        stub.send(R"({"MessageType":"PositionReport","MetaData":{"MMSI":1,"latitude":1,"longitude":2},"Message":{"PositionReport":{}}})");
        ++messages;
        if (!spinUntil([&] { return feed.messages() > before && pane.liveLabel()->text().startsWith(QStringLiteral("Connected")); }, 30)) {
            state.SkipWithError("the line never showed the message");
            return;
        }
        const QDateTime last = feed.lastMessage();
        if (!spinUntil([&] { return pane.liveLabel()->text() == kSaved; }, 90)) {
            state.SkipWithError("the line never fell back");
            return;
        }
        const double spell = double(last.msecsTo(Timing::now())) / 1000.0;
        shortest = std::min(shortest, spell);
        longest = std::max(longest, spell);
        state.SetIterationTime(spell);
    }
    state.counters["min_s"] = shortest;
    state.counters["max_s"] = longest;
    feed.stop();
    Timing::setWallClock({});
    Timing::setScale(1);
}
BENCHMARK(BM_HavenLiveLineWindow)->UseManualTime()->Iterations(12)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
