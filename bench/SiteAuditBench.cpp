// The website audit's reading beside grep: the markup checks of a 2 MB page against
// `grep -P -i -c` with the same patterns, the "<loc>" count of a 5 MB sitemap against
// `grep -o '<loc>' | wc -l`, and the hostile head (200 KB of "<meta" without ">").
// Run build/bench/bench_siteaudit; not part of CI.
#include "feeds/seo/SiteAudit.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

QByteArray page2MB()
{
    QByteArray page = R"(<html lang="en"><head><title>A page</title><meta name="description" content="What the page is about, long enough.">
<meta name="viewport" content="width=device-width"><link rel="canonical" href="/"></head><body><h1>Top</h1>)";
    const QByteArray paragraph = "<p>Some words in a paragraph, <a href=\"/x\">a link</a> and <em>more</em> words.</p>\n";
    while (page.size() < 2'000'000)
        page += paragraph;
    return page + "</body></html>";
}

QByteArray sitemap5MB()
{
    QByteArray map = "<urlset>";
    while (map.size() < 5'000'000)
        map += "<url><loc>https://example.com/a/page</loc><lastmod>2026-01-01</lastmod></url>\n";
    return map + "</urlset>";
}

QString hostileHead()
{
    return QStringLiteral("<meta name=\"description\" ").repeated(200'000 / 26);
}

QString written(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return file.fileName();
}

void shell(const QString &command)
{
    QProcess process;
    process.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    process.waitForFinished(-1);
    benchmark::DoNotOptimize(process.readAllStandardOutput());
}

void markupChecks(benchmark::State &state)
{
    const QString page = QString::fromUtf8(page2MB());
    for (auto _ : state)
        benchmark::DoNotOptimize(SiteAudit::markup(page));
}
BENCHMARK(markupChecks)->Unit(benchmark::kMillisecond);

void grepMarkup(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = written(dir, QStringLiteral("page.html"), page2MB());
    const QStringList patterns{"<title[^>]*>([\\s\\S]*?)</title>", "<h1[\\s>]", "<link[^>]+rel=[\"']?canonical[\"']?[^>]*>",
                               "<html[^>]+lang=[\"']?[a-zA-Z-]+",
                               "<meta[^>]+name=[\"']description[\"'][^>]+content=[\"']([^\"']*)[\"']"};
    QString command;
    for (const QString &pattern : patterns)
        command += QStringLiteral("grep -P -i -c '") + QString(pattern).replace(u'\'', QStringLiteral("'\\''")) + QStringLiteral("' ") + file + u';';
    for (auto _ : state)
        shell(command);
}
BENCHMARK(grepMarkup)->Unit(benchmark::kMillisecond);

void locCount(benchmark::State &state)
{
    const QByteArray map = sitemap5MB();
    for (auto _ : state)
        benchmark::DoNotOptimize(SiteAudit::locCount(map));
}
BENCHMARK(locCount)->Unit(benchmark::kMillisecond);

void grepLocCount(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString file = written(dir, QStringLiteral("sitemap.xml"), sitemap5MB());
    for (auto _ : state)
        shell(QStringLiteral("grep -o '<loc>' ") + file + QStringLiteral(" | wc -l"));
}
BENCHMARK(grepLocCount)->Unit(benchmark::kMillisecond);

void hostileMeta(benchmark::State &state)
{
    const QString head = hostileHead();
    for (auto _ : state)
        benchmark::DoNotOptimize(SiteAudit::markup(head));
}
BENCHMARK(hostileMeta)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
