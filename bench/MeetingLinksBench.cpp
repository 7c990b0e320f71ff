// Cost of finding meeting links: Meetings::joinLink and Meetings::place over 1 MB of
// invitation notes holding 1,000 links (most of them not meeting links), beside
// `grep -oiE 'https://[^ "<>)]+'` over the same bytes, which only cuts the links out.
#include "feeds/teams/Meetings.h"

#include <QProcess>
#include <QTemporaryFile>

#include <benchmark/benchmark.h>

namespace {

// About 1 MB of notes: prose with 1,000 links; the Teams join link is the last one.
const QString &notes()
{
    static const QString text = [] {
        const QString prose = QStringLiteral("Agenda: review the quarter, plan the sprint, questions from the floor. ");
        QString t;
        for (int i = 0; i < 999; ++i) {
            while (t.size() < (i + 1) * 1000)
                t += prose;
            t += QStringLiteral("See <https://example.org/docs/%1?ref=mail>, ").arg(i);
        }
        t += QStringLiteral("Join: https://teams.microsoft.com/l/meetup-join/19%3Ameeting_x%40thread.v2/0 ");
        while (t.size() < 1024 * 1024)
            t += prose;
        return t;
    }();
    return text;
}

void joinLinkOfNotes(benchmark::State &state)
{
    const QString &text = notes();
    for (auto _ : state)
        benchmark::DoNotOptimize(Meetings::joinLink({QString(), QString(), text}));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(joinLinkOfNotes)->Unit(benchmark::kMillisecond);

void placeOfNotes(benchmark::State &state)
{
    const QString &text = notes();
    for (auto _ : state)
        benchmark::DoNotOptimize(Meetings::place(text));
    state.SetBytesProcessed(state.iterations() * text.size());
}
BENCHMARK(placeOfNotes)->Unit(benchmark::kMillisecond);

void grepOfNotes(benchmark::State &state)
{
    QTemporaryFile file;
    if (!file.open()) {
        state.SkipWithError("no temporary file");
        return;
    }
    file.write(notes().toUtf8());
    file.flush();
    for (auto _ : state) {
        QProcess grep;
        grep.start(QStringLiteral("grep"), {QStringLiteral("-oiE"), QStringLiteral("https://[^ \"<>)]+"), file.fileName()});
        grep.waitForFinished(-1);
        benchmark::DoNotOptimize(grep.readAllStandardOutput());
    }
}
BENCHMARK(grepOfNotes)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
