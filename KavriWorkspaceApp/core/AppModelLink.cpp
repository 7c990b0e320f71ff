// The model's side of the persistent link: starting and stopping it for the selected bar,
// and the answers to what the bar pushes about this computer.
#include "core/AppModel.h"

#include "protocol/ActiveLink.h"
#include "foundation/Json.h"
#include "core/LogText.h"
#include "core/MacAudio.h"
#include "foundation/ThreadHop.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"

#include <QFile>
#include <QJsonValue>
#include <QPointer>
#include <QVariant>

#include <sys/statvfs.h>

#include <algorithm>
#include <cmath>

namespace {

const QString getVolumeType = QStringLiteral("GET_VOLUME");
const QString setVolumeType = QStringLiteral("SET_VOLUME");

// How long a push waits for the main thread's answer before it goes unanswered; the link
// reads nothing else meanwhile.
constexpr double pushAnswerWait = 5;
// The level answered when the volume is unknown or the bar asked for none.
constexpr int middleVolume = 50;

// What the push handler holds. It runs on the bar I/O thread and touches the model only
// through posts to `inbox`, a main-thread object, where `model` is checked before use.
struct PushRoute {
    QPointer<AppModel> model;
    std::shared_ptr<QObject> inbox;
    MacAudio *audio = nullptr;
    CancelToken hops; // cancelled when the link is replaced or the model goes
};

// Runs `job` on the main thread later, when the model is still there.
void postToModel(const PushRoute &route, std::function<void(AppModel &)> job)
{
    QMetaObject::invokeMethod(
        route.inbox.get(),
        [model = route.model, job = std::move(job)] {
            if (model)
                job(*model);
        },
        Qt::QueuedConnection);
}

int roundedPercent(double value)
{
    if (!std::isfinite(value))
        return 0;
    return int(std::lround(std::clamp(value, 0.0, 100.0)));
}

std::optional<QByteArray> answerOf(const QJsonValue &value)
{
    if (value.isNull())
        return QByteArray(); // answered with the type alone
    return DiveVezLink::json(value);
}

// The volume pushes are answered here on the bar I/O thread, from the audio controller's
// own values, without waiting for the main thread.
std::optional<QByteArray> answerVolumePush(const PushRoute &route, const QString &type, const std::optional<QByteArray> &payload)
{
    int level = 0;
    if (type == setVolumeType) {
        const std::optional<qint64> asked = AppModel::intValue(DiveVezLink::value(payload));
        level = asked ? int(std::clamp<qint64>(*asked, 0, 100)) : middleVolume;
        route.audio->setVolume(level); // the level is answered even when the device refuses it
        postToModel(route, [type, level](AppModel &model) {
            model.notePush(type);
            model.setLastKnobVolume(level);
        });
    } else {
        level = route.audio->volume().value_or(middleVolume);
        postToModel(route, [type](AppModel &model) { model.notePush(type); });
    }
    return DiveVezLink::json(level);
}

QCoro::Task<std::optional<QByteArray>> answerPush(PushRoute route, QString type, std::optional<QByteArray> payload)
{
    if (route.hops.isCancelled())
        co_return std::nullopt; // the model is gone, or this link was replaced
    if (type == getVolumeType || type == setVolumeType)
        co_return answerVolumePush(route, type, payload);

    std::function<std::optional<QByteArray>()> work = [model = route.model, type, payload]() -> std::optional<QByteArray> {
        if (!model)
            return std::nullopt;
        return model->handlePush(type, payload);
    };
    auto asking = askThreadOf(route.inbox.get(), std::move(work), pushAnswerWait, route.hops);
    const std::optional<std::optional<QByteArray>> answer = co_await std::move(asking);
    co_return answer.value_or(std::nullopt);
}

} // namespace

void AppModel::startLink()
{
    stopLink();
    const std::optional<Store::PairedDiveVez> bar = selectedDiveVez();
    const std::optional<DiveVezSession> barSession = bar ? session(*bar) : std::nullopt;
    if (!barSession) {
        setLink(DiveVezLink::State::stopped());
        return;
    }

    PushRoute route;
    route.model = this;
    route.inbox = std::shared_ptr<QObject>(new QObject, [](QObject *inbox) { inbox->deleteLater(); });
    route.audio = &audio();
    route.hops = m_pushHops.restart();
    m_activeLink->start(barSession->ip, barSession->token, barSession->certPin, m_env.controlPort,
                        [route](QString type, std::optional<QByteArray> payload) {
                            return answerPush(route, std::move(type), std::move(payload));
                        });
}

void AppModel::stopLink()
{
    // Pushes still waiting for the main thread go unanswered; the retired link is going.
    m_pushHops.cancel();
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

std::optional<QByteArray> AppModel::handlePush(const QString &type, const std::optional<QByteArray> &payload)
{
    notePush(type);
    const std::optional<QJsonValue> value = DiveVezLink::value(payload);

    if (type == u"CPU")
        return answerOf(roundedPercent(m_agentSystemStats.sample().cpuPercent));
    if (type == u"MEMORY")
        return answerOf(roundedPercent(m_agentSystemStats.sample().memPercent));
    if (type == u"STORAGE")
        return answerOf(diskUsedPercent());
    if (type == u"NETWORK") {
        // Written by hand: the totals are unsigned 64-bit and must not pass through a double.
        const NetworkStats::Totals totals = m_agentNetworkStats.totals();
        return QByteArray("{\"totalReceived\":") + QByteArray::number(totals.received) + QByteArray(",\"totalSent\":")
            + QByteArray::number(totals.sent) + QByteArray("}");
    }
    if (type == getVolumeType || type == setVolumeType)
        return answerOf(audio().volume().value_or(middleVolume));
    if (type == u"GET_BRIGHTNESS")
        return answerOf(middleVolume);
    if (type == u"SET_BRIGHTNESS") // an echo: this computer's brightness stays as it is
        return answerOf(QJsonValue(intValue(value).value_or(middleVolume)));
    if (type == u"TEST")
        return answerOf(value.value_or(QJsonValue(QJsonValue::Null)));
    if (type == u"PC_CONTROL") {
        handlePCControl(value);
        return answerOf(QJsonValue(QJsonValue::Null));
    }
    if (type == u"MODULE_STATE" || type == u"METRIC")
        return std::nullopt;
    WireLog::shared().event(QStringLiteral("link: unhandled push type ") + LogText::oneLine(type));
    return std::nullopt;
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
    return roundedPercent((total - free) / total * 100);
}
