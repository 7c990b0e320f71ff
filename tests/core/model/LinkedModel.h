#pragma once

#include "support/AppModelFixture.h"
#include "support/FakeBarThread.h"
#include "core/MacAudio.h"
#include "support/MemoryAudioOutput.h"

#include <QJsonValue>
#include <QMutex>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

// A model whose selected bar is a fake bar on a thread of its own, linked and connected,
// with the audio output, music player, browser question and disk figure in memory.
class LinkedModel
{
public:
    static constexpr auto serial = "BAR00001";
    static constexpr auto barName = "Desk bar";
    static constexpr auto cubeSerial = "CUBE0001";

    // An output device at `volume` (none: a device without a volume control).
    explicit LinkedModel(std::optional<int> volume = 37);

    AppModel &model() { return fixture.model(); }
    // True once the link is connected.
    bool connect();

    // Sends a push from the bar; answerLine() waits for the answer with that id.
    void push(const QString &id, const QString &type, const QJsonValue &payload = QJsonValue::Undefined);
    // The answer line to the push `id` as the bar received it; none when none came before the
    // answer to a later push `probeId` (pushes are answered in order).
    std::optional<QByteArray> answerLine(const QString &id);
    std::optional<QByteArray> answerLineBefore(const QString &id, const QString &probeId);
    QList<QByteArray> answerLines();

    // A picture cube attached to the selected bar.
    void attachCube();

    // What the model reaches, declared before it so that it goes first.
    FakeBarThread bar;
    MemoryAudioOutput *output = nullptr; // owned by audio
    std::unique_ptr<MacAudio> audio;
    QStringList musicScripts;
    struct Question {
        QString message;
        QString informative;
        std::function<void(bool)> answer;
    };
    QList<Question> questions;
    QList<QUrl> opened;
    AppModelFixture fixture;
};
