// The model's side of the persistent link: starting and stopping it for the selected bar,
// and the answers to what the bar pushes, registered with the push router.
#include "core/AppModel.h"

#include "protocol/ActiveLink.h"
#include "foundation/Json.h"
#include "core/MacAudio.h"
#include "core/PushRouter.h"
#include "core/ThisComputerFigures.h"
#include "foundation/Timing.h"

#include <QFile>
#include <QJsonValue>
#include <QPointer>
#include <QVariant>

#include <sys/statvfs.h>

#include <algorithm>

namespace {

const QString getVolumeType = QStringLiteral("GET_VOLUME");
const QString setVolumeType = QStringLiteral("SET_VOLUME");

// The level answered when the volume is unknown or the bar asked for none.
constexpr int middleVolume = 50;

} // namespace

void AppModel::registerPushAnswers()
{
    using Thread = PushRouter::Thread;
    using Payload = PushRouter::Payload;
    PushRouter &router = pushRouter();
    // The router is the model's own: it notes pushes only while the model lives.
    router.setPushNoted([this](const QString &type) { notePush(type); });

    // Answered on the bar I/O thread, from the audio controller's own values and the
    // samplers, without waiting for the user interface.
    MacAudio *sound = &audio();
    router.registerPush(getVolumeType, Thread::bar, [sound](const Payload &) { return QJsonValue(sound->volume().value_or(middleVolume)); });
    router.registerPush(setVolumeType, Thread::bar, [sound, post = router.mainThreadPost(), self = QPointer<AppModel>(this)](const Payload &payload) {
        const std::optional<qint64> asked = intValue(payload);
        const int level = asked ? int(std::clamp<qint64>(*asked, 0, 100)) : middleVolume;
        sound->setVolume(level); // the level is answered even when the device refuses it
        post([self, level] {
            if (self)
                self->setLastKnobVolume(level);
        });
        return QJsonValue(level);
    });
    ThisComputerFigures::registerAnswers(router, std::make_shared<ThisComputerFigures>(m_env.diskUsedPercent));

    router.registerPush(QStringLiteral("GET_BRIGHTNESS"), Thread::main, [](const Payload &) { return QJsonValue(middleVolume); });
    // An echo: this computer's brightness stays as it is.
    router.registerPush(QStringLiteral("SET_BRIGHTNESS"), Thread::main,
                        [](const Payload &payload) { return QJsonValue(intValue(payload).value_or(middleVolume)); });
    router.registerPush(QStringLiteral("TEST"), Thread::main,
                        [](const Payload &payload) { return payload.value_or(QJsonValue(QJsonValue::Null)); });
    const auto unanswered = [](const Payload &) -> PushRouter::Reply { return std::nullopt; };
    router.registerPush(QStringLiteral("MODULE_STATE"), Thread::main, unanswered);
    router.registerPush(QStringLiteral("METRIC"), Thread::main, unanswered);
    registerPCControl();
}

void AppModel::startLink()
{
    stopLink();
    const std::optional<Store::PairedDiveVez> bar = selectedDiveVez();
    const std::optional<DiveVezSession> barSession = bar ? session(*bar) : std::nullopt;
    if (!barSession) {
        setLink(DiveVezLink::State::stopped());
        return;
    }
    m_activeLink->start(barSession->ip, barSession->token, barSession->certPin, m_env.controlPort, pushRouter().handlerForLink());
}

void AppModel::stopLink()
{
    // Pushes still waiting for the main thread go unanswered; the retired link is going.
    pushRouter().retireLink();
    m_activeLink->stop();
}

void AppModel::notePush(const QString &type)
{
    setPushCount(m_pushCount + 1);
    const QDateTime now = Timing::now();
    setLastPushAt(now);
    if (type == getVolumeType || type == setVolumeType)
        setLastVolumePushAt(now);
}

std::optional<qint64> AppModel::intValue(const std::optional<QJsonValue> &value)
{
    if (!value)
        return std::nullopt;
    if (value->isDouble()) {
        // Whole numbers keep every digit; others are cut toward zero, and numbers beyond
        // the 64-bit range give none.
        const QVariant number = value->toVariant();
        if (number.typeId() == QMetaType::LongLong)
            return number.toLongLong();
        return Json::truncatedInt64(value->toDouble());
    }
    if (value->isString())
        return Json::parseInt64(value->toString());
    return std::nullopt;
}

int AppModel::diskUsedPercent() const
{
    return m_env.diskUsedPercent();
}

int AppModel::diskUsedPercentOf(const QString &path)
{
    struct statvfs volume {};
    if (::statvfs(QFile::encodeName(path).constData(), &volume) != 0)
        return 0;
    const double total = double(volume.f_blocks) * double(volume.f_frsize);
    const double free = double(volume.f_bavail) * double(volume.f_frsize);
    if (!(total > 0))
        return 0;
    return ThisComputerFigures::roundedPercent((total - free) / total * 100);
}

void AppModel::showDemoLink(qint64 pushCount, const OptionalTime &lastPushAt, const OptionalTime &lastVolumePushAt)
{
    setPushCount(pushCount);
    setLastPushAt(lastPushAt);
    setLastVolumePushAt(lastVolumePushAt);
    setLink(DiveVezLink::State::connected());
}
