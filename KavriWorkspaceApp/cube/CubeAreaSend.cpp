// Sending the cards to the cube, showing card 1, the timed rotation and the cube's
// property reads and writes that the whole cube road shares.
#include "cube/CubeArea.h"

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/PowerState.h"
#include "foundation/CancellableSleep.h"
#include "foundation/OnBarThread.h"
#include "foundation/Timing.h"
#include "protocol/DiderOroError.h"
#include "protocol/Proto.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace {

// The title of the "render" step: the card's name for one card, else the count.
QString cubeRenderTitle(const AppSettings &settings, const QList<Theme> &cards)
{
    if (cards.size() == 1)
        return QStringLiteral("Drawing ") + settings.cardTitle(cards.first());
    return QStringLiteral("Drawing ") + QString::number(cards.size()) + QStringLiteral(" cards");
}

// The line said once the cards are on the cube.
QString cubeSummary(const AppSettings &settings, const QList<Theme> &cards, bool rotates, double interval)
{
    if (rotates) {
        QStringList names;
        for (const Theme card : cards)
            names << settings.cardTitle(card);
        return QStringLiteral("Cube: ") + names.join(QStringLiteral(", ")) + QStringLiteral(" — switching every ")
            + QString::number(qint64(interval)) + QStringLiteral(" s.");
    }
    if (cards.size() == 1)
        return settings.cardTitle(cards.first()) + QStringLiteral(" is on the cube.");
    return QString::number(cards.size()) + QStringLiteral(" cards on the cube; switch them with the RozEzu or the bar's button.");
}

} // namespace

// ---- Sending

void CubeArea::sendToCube()
{
    AppSettings *settings = m_context.settings;
    m_themeTask.cancel();
    ++m_sendGeneration;
    if (!settings)
        return;
    const QList<Theme> cards = settings->cubePackageCards();
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar();
    const std::optional<DiveVezSession> session = bar ? m_context.session(*bar) : std::nullopt;
    const std::optional<QString> serial = m_context.cubeSerial();
    QString refusal;
    if (!bar || !session || !serial)
        refusal = QStringLiteral("Pair a DiveVez with a DezeRude first.");
    else if (cards.isEmpty())
        refusal = QStringLiteral("Add at least one card.");
    if (!refusal.isEmpty()) {
        editProgress([&refusal](StepProgress &progress) { progress.failNow(refusal); });
        setThemeRunning(false);
        return;
    }

    SendPlan plan{cards, settings, *session, *serial};
    plan.rotates = settings->vivoSwitchMode() == AppSettings::SwitchMode::timed && cards.size() > 1;
    plan.interval = std::max(double(settings->vivoSeconds()), minSwitchSeconds);
    plan.refreshAge = std::max(plan.interval * double(cards.size()), minRefreshSeconds);
    plan.generation = m_sendGeneration;
    setThemeRunning(plan.rotates);
    settings->setVivoRotationOn(plan.rotates); // the setter saves

    StepProgress progress;
    progress.begin({{QStringLiteral("render"), cubeRenderTitle(*settings, cards)},
                    {QStringLiteral("upload"), QStringLiteral("Uploading")},
                    {QStringLiteral("apply"), QStringLiteral("Cube applying")},
                    {QStringLiteral("show"), QStringLiteral("Showing card 1")}});
    setCubeProgress(progress);
    runSend(std::move(plan), m_themeTask.restart()); // runs on by itself; the handle cancels it
}

QCoro::Task<> CubeArea::runSend(SendPlan plan, CancelToken cancel)
{
    QPointer<CubeArea> self(this);
    editProgress([](StepProgress &progress) { progress.run(QStringLiteral("render"), QString()); });
    auto uploading = uploadPackage(plan.cards, plan.settings, plan.session, plan.serial, true, cancel);
    const bool uploaded = co_await std::move(uploading);
    if (!self)
        co_return;
    if (!uploaded) {
        if (plan.rotates) {
            auto restarting = restartSendAfterFailure(plan, cancel);
            co_await std::move(restarting);
        }
        co_return;
    }
    if (cancel.isCancelled()) {
        endSend(plan);
        co_return;
    }

    editProgress([](StepProgress &progress) { progress.run(QStringLiteral("apply"), QStringLiteral("about 10 s")); });
    auto applying = sendPause(applySeconds, plan, cancel);
    if (!co_await std::move(applying))
        co_return;
    auto reading = readCubeProperty(plan.session, plan.serial, Proto::Property::wifi);
    const std::optional<qint64> state = co_await std::move(reading);
    if (!self)
        co_return;
    noteWiFiState(state);
    if (cubeOffline()) {
        const QString label = DiveVezSession::CubeWiFiState::label(m_vivoWiFiState);
        editProgress([&label](StepProgress &progress) {
            progress.fail(QStringLiteral("apply"),
                          QStringLiteral("The bar accepted the package, but the cube's Wi-Fi is ") + label
                              + QStringLiteral(", so it cannot download it. The cube keeps showing its previous cards. Set the "
                                               "cube's Wi-Fi (Maintenance) and send again."));
        });
        m_context.say(QStringLiteral("The cube is not on Wi-Fi — it still shows its previous cards."));
        endSend(plan);
        if (plan.settings)
            plan.settings->setVivoRotationOn(false);
        co_return;
    }

    editProgress([](StepProgress &progress) {
        progress.done(QStringLiteral("apply"));
        progress.run(QStringLiteral("show"), QString());
    });
    auto showing = showCubeCard(1, plan.session, plan.serial);
    const std::optional<qint64> code = co_await std::move(showing);
    if (!self)
        co_return;
    if (code == 200) {
        const QString first = m_vivoLayerNames.isEmpty() ? QString() : m_vivoLayerNames.first();
        editProgress([&first](StepProgress &progress) { progress.done(QStringLiteral("show"), first); });
    } else {
        editProgress([](StepProgress &progress) {
            progress.fail(QStringLiteral("show"),
                          QStringLiteral("The bar did not confirm the card switch. Try “Fix black screen” under Maintenance."));
        });
    }
    if (plan.settings)
        m_context.say(cubeSummary(*plan.settings, plan.cards, plan.rotates, plan.interval));
    if (!plan.rotates)
        co_return;
    if (cancel.isCancelled()) {
        endSend(plan);
        co_return;
    }
    auto rotating = rotate(plan, cancel);
    co_await std::move(rotating);
}

// A rotating send whose first upload failed tries again once a minute while the user
// leaves the rotation on.
QCoro::Task<> CubeArea::restartSendAfterFailure(SendPlan plan, CancelToken cancel)
{
    QPointer<CubeArea> self(this);
    if (!cancel.isCancelled()) {
        auto waiting = cancellableSleep(waitSeconds(retrySeconds), cancel);
        co_await std::move(waiting);
        if (!self)
            co_return;
    }
    // The flag goes first: the fresh send sets it again for itself.
    endSend(plan);
    if (!cancel.isCancelled() && plan.settings && plan.settings->vivoRotationOn())
        sendToCube();
}

QCoro::Task<> CubeArea::rotate(SendPlan plan, CancelToken cancel)
{
    QPointer<CubeArea> self(this);
    qint64 lastPackageMs = Timing::bootTimeMs();
    qint64 counter = 0;
    for (;;) {
        // The wait counts through suspend: a cube seen again after a night switches at once.
        auto sleeping = m_themeWake.sleep(waitSeconds(plan.interval), cancel);
        co_await std::move(sleeping);
        if (!self)
            co_return;
        if (cancel.isCancelled() || !plan.settings) {
            endSend(plan);
            co_return;
        }
        if (cubeUnseen(*plan.settings))
            continue;

        if (Timing::bootTimeMs() - lastPackageMs >= Timing::duration(waitSeconds(plan.refreshAge)).count()) {
            lastPackageMs = Timing::bootTimeMs();
            auto refreshing = uploadPackage(plan.cards, plan.settings, plan.session, plan.serial, false, cancel);
            const bool refreshed = co_await std::move(refreshing);
            if (!self)
                co_return;
            if (refreshed) {
                auto applying = sendPause(applySeconds, plan, cancel);
                if (!co_await std::move(applying))
                    co_return;
            } else if (cancel.isCancelled()) {
                endSend(plan);
                co_return;
            }
        }

        const qint64 next = counter + 1;
        const qint64 count = std::max(m_lastPublishedVivoLayers, 1);
        auto showing = showCubeCard(int(next % count) + 1, plan.session, plan.serial);
        co_await std::move(showing);
        if (!self)
            co_return;
        if (cancel.isCancelled()) {
            endSend(plan);
            co_return;
        }
        counter = next;
    }
}

QCoro::Task<bool> CubeArea::sendPause(double seconds, SendPlan plan, CancelToken cancel)
{
    QPointer<CubeArea> self(this);
    auto waiting = cancellableSleep(waitSeconds(seconds), cancel);
    co_await std::move(waiting);
    if (!self)
        co_return false;
    if (cancel.isCancelled()) {
        endSend(plan);
        co_return false;
    }
    co_return true;
}

void CubeArea::endSend(const SendPlan &plan)
{
    // A newer send (or a stop) has already set the flag for itself.
    if (plan.rotates && plan.generation == m_sendGeneration)
        setThemeRunning(false);
}

void CubeArea::stopThemeRotation()
{
    AppSettings *settings = m_context.settings;
    m_themeTask.cancel();
    ++m_sendGeneration;
    setThemeRunning(false);
    if (settings)
        settings->setVivoRotationOn(false);
    m_context.say(QStringLiteral("Timed switching is off; the cube stays on its current card."));
}

// ---- Stepping and seeing

void CubeArea::stepCube(int delta)
{
    const qint64 count = std::max<qint64>(m_vivoLayerNames.size(), 1);
    const qint64 current = m_vivoLayerShowing.value_or(m_vivoLayerIndex + 1);
    const qint64 target = ((current - 1 + delta) % count + count) % count + 1;
    showCubeCard(int(target), std::nullopt, std::nullopt); // runs on by itself; the reply is not reported
}

bool CubeArea::cubeUnseen(const AppSettings &settings) const
{
    const OptionalBool screenOn = m_neighbours.barScreenOn ? m_neighbours.barScreenOn() : std::nullopt;
    if (screenOn == false)
        return true;
    if (power().idle())
        return true;
    const OptionalTime lastPresence = m_neighbours.lastPresenceAt ? m_neighbours.lastPresenceAt() : std::nullopt;
    if (!settings.presenceWake() || !lastPresence)
        return false;
    constexpr qint64 longestMinutes = std::numeric_limits<qint64>::max() / 60;
    const qint64 minutes = std::clamp<qint64>(settings.presenceSleepMinutes(), 1, longestMinutes);
    return lastPresence->secsTo(Timing::now()) > minutes * 60;
}

double CubeArea::waitSeconds(double seconds) const
{
    return m_seams.waitScale > 0 ? seconds * m_seams.waitScale : seconds;
}

PowerState &CubeArea::power() const
{
    return m_seams.power ? *m_seams.power : PowerState::shared();
}

// ---- Shared by the cube road

void CubeArea::editProgress(const std::function<void(StepProgress &)> &edit)
{
    StepProgress progress = m_cubeProgress;
    edit(progress);
    setCubeProgress(progress);
}

QString CubeArea::errorDescription(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const DiderOroError &failure) {
        return failure.message();
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void CubeArea::noteWiFiState(std::optional<qint64> raw)
{
    if (!raw)
        return;
    // A code past an int is no state the cube knows; kept as one that is not "connected".
    const qint64 bounded = std::clamp<qint64>(*raw, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    setVivoWiFiState(int(bounded));
}

QCoro::Task<std::optional<qint64>> CubeArea::readCubeProperty(const DiveVezSession &session, const QString &serial, qint64 property)
{
    const std::function<QCoro::Task<std::optional<qint64>>()> read = [session, serial, property] {
        return session.readProperty(serial, Proto::deviceMain, property, propertyTimeout);
    };
    auto reading = onBarThread(*m_context.barIo, read);
    const std::optional<qint64> value = co_await std::move(reading);
    co_return value;
}

QCoro::Task<std::optional<qint64>> CubeArea::writeCubeWiFi(const DiveVezSession &session, const QString &serial,
                                                           const DiveVezSession::ModuleWiFi &wifi)
{
    const std::function<QCoro::Task<std::optional<qint64>>()> write = [session, serial, wifi] {
        return session.writeModuleWiFi(serial, wifi);
    };
    auto writing = onBarThread(*m_context.barIo, write);
    const std::optional<qint64> code = co_await std::move(writing);
    co_return code;
}

QCoro::Task<std::optional<DiveVezSession::ModuleWiFi>> CubeArea::readCubeWiFi(const DiveVezSession &session, const QString &serial)
{
    const std::function<QCoro::Task<std::optional<DiveVezSession::ModuleWiFi>>()> read = [session, serial] {
        return session.readModuleWiFi(serial);
    };
    auto reading = onBarThread(*m_context.barIo, read);
    const std::optional<DiveVezSession::ModuleWiFi> wifi = co_await std::move(reading);
    co_return wifi;
}
