// The calendar search on a vdir of 5,000 events (one file each, a tenth of them weekly over
// five years), cold (files parsed) and warm (parsed files kept), beside Debian's `khal list`
// on the same folder (cold: its database built first; warm: the database kept).
// Not run by CI: build/bench/bench_calendarquery [events]

#include "feeds/CalendarSource.h"
#include "platform/IcsCalendarStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>

namespace {

QString benchStamp(const QDateTime &at)
{
    return at.toUTC().toString(QStringLiteral("yyyyMMdd'T'hhmmss'Z'"));
}

void writeBenchVdir(const QString &folder, int events, const QDateTime &now)
{
    QDir().mkpath(folder);
    QFile name(folder + QStringLiteral("/displayname"));
    name.open(QIODevice::WriteOnly);
    name.write("Bench\n");
    for (int i = 0; i < events; ++i) {
        // Spread over two years back and one ahead, on the quarter hour.
        const QDateTime start = now.addSecs(qint64((i * 7919) % (3 * 365 * 96) - 2 * 365 * 96) * 900);
        const bool weekly = i % 10 == 0;
        const QDateTime first = weekly ? now.addDays(-365 * 4).addSecs(qint64(i % 96) * 900) : start;
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\nBEGIN:VEVENT\r\n";
        text += "UID:bench-" + QByteArray::number(i) + "\r\nDTSTAMP:20260101T000000Z\r\n";
        text += "DTSTART:" + benchStamp(first).toLatin1() + "\r\nDTEND:" + benchStamp(first.addSecs(3600)).toLatin1() + "\r\n";
        text += "SUMMARY:Event " + QByteArray::number(i) + "\r\n";
        if (weekly)
            text += "RRULE:FREQ=WEEKLY;UNTIL=" + benchStamp(first.addDays(365 * 5)).toLatin1() + "\r\n";
        text += "END:VEVENT\r\nEND:VCALENDAR\r\n";
        QFile file(folder + QStringLiteral("/event-%1.ics").arg(i, 5, 10, QLatin1Char('0')));
        file.open(QIODevice::WriteOnly);
        file.write(text);
    }
}

double benchQueryMs(int limit, int days, const QString &folder, const QDateTime &now, qsizetype *count)
{
    QElapsedTimer timer;
    timer.start();
    *count = CalendarSource::query(limit, {}, days, {folder}, now).size();
    return double(timer.nsecsElapsed()) / 1e6;
}

double benchKhalMs(const QString &config, const QString &data, int days, qsizetype *lines)
{
    QProcess khal;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data);
    khal.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    khal.start(QStringLiteral("khal"), {QStringLiteral("-c"), config, QStringLiteral("list"), QStringLiteral("now"),
                                         QStringLiteral("%1d").arg(days)});
    if (!khal.waitForFinished(600000))
        return -1;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    *lines = khal.readAllStandardOutput().count('\n');
    return khal.exitCode() == 0 ? ms : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    const QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("calendars/bench"));
    const QDateTime now = QDateTime::currentDateTime();
    writeBenchVdir(folder, events, now);

    const QString config = root.filePath(QStringLiteral("khal.conf"));
    QFile conf(config);
    conf.open(QIODevice::WriteOnly);
    conf.write("[calendars]\n[[bench]]\npath = " + folder.toUtf8()
               + "\ntype = calendar\n[locale]\ntimeformat = %H:%M\ndateformat = %Y-%m-%d\nlongdateformat = %Y-%m-%d\n"
                 "datetimeformat = %Y-%m-%d %H:%M\nlongdatetimeformat = %Y-%m-%d %H:%M\n");
    conf.close();
    const bool haveKhal = !QStandardPaths::findExecutable(QStringLiteral("khal")).isEmpty();

    std::printf("%d events in %s\n", events, qPrintable(folder));
    std::printf("%-18s %10s %10s %8s %12s %12s %8s %10s\n", "search", "cold ms", "warm ms", "found", "khal cold", "khal warm",
                "lines", "warm ratio");
    const struct {
        const char *name;
        int limit;
        int days;
    } searches[] = {{"upcoming(3, {}, 1)", 3, 1}, {"upcoming(40, {}, 3)", 40, 3}};
    for (const auto &search : searches) {
        IcsCalendarStore::clearCache();
        qsizetype found = 0;
        const double cold = benchQueryMs(search.limit, search.days, folder, now, &found);
        const double warm = benchQueryMs(search.limit, search.days, folder, now, &found);
        double khalCold = -1;
        double khalWarm = -1;
        qsizetype lines = 0;
        if (haveKhal) {
            const QString data = root.filePath(QStringLiteral("khal-data-%1").arg(search.days));
            khalCold = benchKhalMs(config, data, search.days, &lines);
            khalWarm = benchKhalMs(config, data, search.days, &lines);
        }
        std::printf("%-18s %10.1f %10.1f %8lld %12.1f %12.1f %8lld %10.2f\n", search.name, cold, warm, qlonglong(found), khalCold,
                    khalWarm, qlonglong(lines), khalWarm > 0 ? khalWarm / warm : 0.0);
    }
    return 0;
}
