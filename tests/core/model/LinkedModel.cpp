/*
 * Builds a model whose selected bar is a fake bar on its own thread, with audio, disk use, music
 * scripts, browser questions and URL opening all recorded in this object. The constructor reads
 * the fake bar's token, port and fingerprint, sets its canned answers, pairs the bar in the
 * fixture and only then makes the model. connect() waits for the link. push() queues a message
 * from the bar, and answerLine() and answerLineBefore() poll the lines the bar received for the
 * answer carrying a given id.
 */
#include "core/model/LinkedModel.h"

#include "protocol/Proto.h"
#include "support/AppModelTestAccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QUrl>

LinkedModel::LinkedModel(std::optional<int> volume)
{
    // The memory output is made first so that a raw pointer to it can be kept before MacAudio
    // takes ownership of it.
    auto memory = std::make_unique<MemoryAudioOutput>(
        AudioOutput::Device{QStringLiteral("builtin"), QStringLiteral("Speakers"), volume, false});
    output = memory.get();
    audio = std::make_unique<MacAudio>(std::move(memory));
    QTRY_VERIFY(!audio->name().isEmpty()); // the worker has read the device

    QString token;
    quint16 port = 0;
    QString pin;
    // run is used as a blocking call: the locals captured by reference are read right after it
    // returns.
    bar.run([&](FakeBar &fake) {
        token = fake.token();
        port = fake.port();
        pin = fake.identity().fingerprint;
        fake.servePropertyTable();
        fake.answer(Proto::actTriggerProfileChange);
        fake.answer(Proto::actSceneDependsProfile, {{QStringLiteral("data"), QJsonArray()}}); // the page read after connecting
    });
    // Pairing with the fake's own fingerprint and token is what lets the model's link reach and
    // accept this bar.
    fixture.addPairedBar(QString::fromLatin1(serial), QString::fromLatin1(barName), FakeBar::host(), pin, token);
    fixture.setBarPorts(port);
    fixture.overrides.audio = audio.get();
    fixture.overrides.diskUsedPercent = [] { return 42; };
    fixture.overrides.runMusicScript = [this](const QString &script) { musicScripts.append(script); };
    fixture.overrides.confirmBrowser = [this](const QString &message, const QString &informative, std::function<void(bool)> answer) {
        questions.append({message, informative, std::move(answer)});
    };
    fixture.overrides.openUrl = [this](const QUrl &url) {
        opened.append(url);
        // Opening always reports success, so the model follows its success path.
        return true;
    };
    // The model is made last, after every override is in place, so it is built with all of them.
    fixture.makeModel();
}

bool LinkedModel::connect()
{
    // Polls the event loop for up to 10 seconds and returns false on timeout.
    return QTest::qWaitFor([this] { return model().link() == DiveVezLink::State::connected(); }, 10000);
}

void LinkedModel::push(const QString &id, const QString &type, const QJsonValue &payload)
{
    // post does not wait. The arguments are captured by value because the lambda runs later on the
    // bar's thread.
    bar.post([id, type, payload](FakeBar &fake) { fake.pushMessage(id, type, payload); });
}

QList<QByteArray> LinkedModel::answerLines()
{
    QList<QByteArray> lines;
    bar.run([&lines](FakeBar &fake) {
        for (const QByteArray &line : fake.receivedLines()) {
            // Keeps only lines whose "act" is the push-message act. A line that is not a JSON
            // object gives an empty object and is dropped.
            if (QJsonDocument::fromJson(line).object().value(QLatin1String("act")).toInteger() == Proto::actPushMessage)
                lines.append(line);
        }
    });
    return lines;
}

namespace {
// Returns the first line whose "id" matches, or none.
std::optional<QByteArray> lineWithId(const QList<QByteArray> &lines, const QString &id)
{
    for (const QByteArray &line : lines) {
        if (QJsonDocument::fromJson(line).object().value(QLatin1String("id")).toString() == id)
            return line;
    }
    return std::nullopt;
}
} // namespace

std::optional<QByteArray> LinkedModel::answerLine(const QString &id)
{
    std::optional<QByteArray> line;
    // Each poll re-reads all answer lines. The match is assigned inside the predicate so it
    // survives the wait. Returns none after 10 seconds.
    if (!QTest::qWaitFor([&] { return (line = lineWithId(answerLines(), id)).has_value(); }, 10000))
        return std::nullopt;
    return line;
}

// Pushes are answered in order, so once the probe is answered, a missing answer for `id` means
// none came before it. If the probe itself goes unanswered, a marker text is returned so that a
// comparison with none fails.
std::optional<QByteArray> LinkedModel::answerLineBefore(const QString &id, const QString &probeId)
{
    push(probeId, QStringLiteral("TEST"));
    if (!answerLine(probeId))
        return QByteArray("<the probe was not answered>");
    return lineWithId(answerLines(), id);
}

void LinkedModel::attachCube()
{
    // Uses the fixed cube serial, the same one the tests use to read the cube's properties on the
    // fake bar.
    AppModelTestAccess::attachCube(model(), QString::fromLatin1(cubeSerial));
}
