// Cost of WireLog::log with redaction on typical bar frames, and of a call while off; and,
// in the same run, `sed -E` applying the same rules to the same frames, per frame.
#include "foundation/WireLog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {
const QStringList &frames()
{
    static const QStringList lines{
        QStringLiteral(R"({"act":30200,"data":{"deviceId":"VC-2K9QF3L8ZP","propertyId":4},"id":"5f0c2a9e8b7d4c1f9a6e3b2d1c0f9e8d"})"),
        QStringLiteral(R"({"act":100,"data":"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855","id":"0d9f8e7c6b5a4d3c2b1a0f9e8d7c6b5a"})"),
        QStringLiteral(R"(POST http://192.168.1.40:8080/upload?serialNo=VC2K9QF3L8ZP -> 200 {"code":200,"msg":"ok","data":{"path":"/sdcard/cube/1.tar.gz"}})"),
        QStringLiteral(R"({"act":20,"code":200,"data":{"cpu":12,"mem":48,"net":{"rx":1234,"tx":99},"lat":52.37403,"lon":4.89517},"id":"aa"})"),
    };
    return lines;
}

void BM_Redact(benchmark::State &state)
{
    const QStringList &lines = frames();
    qsizetype bytes = 0;
    for (auto _ : state) {
        for (const QString &line : lines) {
            benchmark::DoNotOptimize(WireLog::redact(line));
            bytes += line.size();
        }
    }
    state.SetItemsProcessed(state.iterations() * lines.size());
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Redact)->Unit(benchmark::kMicrosecond);

// The redaction rules in POSIX extended form: the same keys, headers and conditions, with
// case-insensitive parts spelled out or under sed's `I` flag.
const char kSedRules[] = R"sed(s/("(token|apiKey|APIKey|api_key|sessionToken|password|passwd|pwd|psk|secret|clientSecret|client_secret|access_token|refresh_token|accessToken|refreshToken|Authorization|authorization|key)"[[:space:]]*:[[:space:]]*")([^"\\]|\\.)*(")/\1<redacted>\4/g
s/("[A-Za-z0-9_.-]*([Tt][Oo][Kk][Ee][Nn]|[Ss][Ee][Cc][Rr][Ee][Tt]|[Pp][Aa][Ss][Ss][Ww][Oo][Rr][Dd]|[Aa][Pp][Ii][Kk][Ee][Yy]|[Aa][Pp][Ii]_[Kk][Ee][Yy]|[Aa][Pp][Ii]-[Kk][Ee][Yy]|[Cc][Oo][Oo][Kk][Ii][Ee])"[[:space:]]*:[[:space:]]*")([^"\\]|\\.)*(")/\1<redacted>\4/g
s/(([?&]|\b)(sessionToken|token|key|apiKey|access_token|refresh_token|client_secret|code_verifier|code|password|api_key)=)[^&[:space:]"]+/\1<redacted>/g
s/((proxy-authorization|authorization|x-quillmor-key)[[:space:]]*:[[:space:]]*)([A-Za-z][A-Za-z0-9._~+/-]*[[:space:]]+)?[^[:space:]",}]+/\1<redacted>/gI
s/(\b(set-cookie|cookie)[[:space:]]*:[[:space:]]*)[^\r\n]+/\1<redacted>/gI
s/(\b(x-api-key|api-key|api-sign|app_key|app_id)[[:space:]]*:[[:space:]]*)[^[:space:]",}]+/\1<redacted>/gI
/"act"[[:space:]]*:[[:space:]]*100[[:space:]]*[,}]/ s/("data"[[:space:]]*:[[:space:]]*")([^"\\]|\\.)*(")/\1<redacted>\3/g
/"propertyId"[[:space:]]*:[[:space:]]*7[[:space:]]*[,}]/ s/("(value|result)"[[:space:]]*:[[:space:]]*")[0-9A-Fa-f]+(")/\1<redacted>\3/g
s/((\b|")(lat|lon|lng|latitude|longitude)"?[[:space:]]*[=:][[:space:]]*"?-?[0-9]{1,3}\.[0-9])[0-9]+/\1/g
s/\((-?[0-9]{1,3}\.[0-9])[0-9]*[[:space:]]*,[[:space:]]*(-?[0-9]{1,3}\.[0-9])[0-9]*\)/(\1,\2)/g
)sed";

// `sed -E` over many copies of the frames in one run, so its start costs next to nothing;
// the time is per four frames, as BM_Redact's.
void BM_SedSameRules(benchmark::State &state)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sed")).isEmpty()) {
        state.SkipWithError("sed");
        return;
    }
    constexpr int kCopies = 25000;
    QTemporaryDir dir;
    QFile rules(dir.filePath(QStringLiteral("rules.sed")));
    QFile input(dir.filePath(QStringLiteral("frames.txt")));
    if (!rules.open(QIODevice::WriteOnly) || !input.open(QIODevice::WriteOnly)) {
        state.SkipWithError("no temporary files");
        return;
    }
    rules.write(kSedRules);
    rules.close();
    QByteArray block;
    for (const QString &line : frames())
        block += line.toUtf8() + '\n';
    for (int i = 0; i < kCopies; ++i)
        input.write(block);
    input.close();
    for (auto _ : state) {
        QProcess sed;
        sed.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer clock;
        clock.start();
        sed.start(QStringLiteral("sed"), {QStringLiteral("-E"), QStringLiteral("-f"), rules.fileName(), input.fileName()});
        sed.waitForFinished(-1);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9 / kCopies);
    }
    state.SetItemsProcessed(state.iterations() * frames().size());
}
BENCHMARK(BM_SedSameRules)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

void BM_LogOn(benchmark::State &state)
{
    QTemporaryDir dir;
    QSettings defaults(dir.path() + QStringLiteral("/d.ini"), QSettings::IniFormat);
    WireLog log(dir.path(), &defaults);
    log.setEnabled(true);
    const QStringList &lines = frames();
    for (auto _ : state) {
        for (const QString &line : lines)
            log.received(line);
    }
    log.flush();
    state.SetItemsProcessed(state.iterations() * lines.size());
}
BENCHMARK(BM_LogOn);

void BM_LogOff(benchmark::State &state)
{
    QTemporaryDir dir;
    QSettings defaults(dir.path() + QStringLiteral("/d.ini"), QSettings::IniFormat);
    WireLog log(dir.path(), &defaults);
    const QString line = frames().first();
    for (auto _ : state)
        log.received(line);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogOff);
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
