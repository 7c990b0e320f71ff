// The walk page's outside bytes: "walks.json" as the feed loads it, and Open-Meteo's rain
// answer; the page's rules then run over both (the log's walks also stand in for meetings,
// so that the gaps are looked for between times nobody chose).
#include "FuzzTarget.h"

#include "feeds/walk/WalkCard.h"
#include "feeds/walk/WalkLog.h"
#include "feeds/walk/WalkRain.h"

QUILLMOR_FUZZ_TARGET(walk)
{
    const QDateTime now(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC);
    const QTimeZone zone("Europe/Amsterdam");
    WalkCard::Inputs in;
    in.authorized = true;
    if (std::optional<WalkLog> log = WalkLog::decode(bytes)) {
        (void)log->encode();
        for (const WalkLog::Walk &walk : std::as_const(log->walks))
            in.busy.append({walk.start, walk.end});
        log->prune(now);
        in.log = *log;
    }
    if (const std::optional<WalkRain::Forecast> forecast = WalkRain::read(bytes)) {
        in.rain = forecast->rain;
        in.temperature = forecast->temperature;
        in.weatherCode = forecast->weatherCode;
    }
    (void)WalkCard::snapshot(in, now, zone);
    (void)WalkCard::homeLine(in, now, zone);
    (void)WalkCard::canUndo(in.log, now);
}
