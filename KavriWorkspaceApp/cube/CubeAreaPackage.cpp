// The cube's card package: drawing every card, skipping an unchanged package, the cube's
// Wi-Fi check before the upload, the upload with its one recovery, and the calendar
// permission the calendar card needs.
#include "cube/CubeArea.h"

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "feeds/CalendarSource.h"
#include "foundation/CancellableSleep.h"
#include "foundation/DeployPackager.h"
#include "foundation/DeviceImage.h"
#include "foundation/ImageCodec.h"
#include "foundation/OnBarThread.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"
#include "protocol/DiderOroError.h"
#include "protocol/FriendlyError.h"
#include "protocol/Proto.h"

#include <QCryptographicHash>
#include <QImage>
#include <QPointer>

#include <algorithm>
#include <exception>

namespace {

constexpr qsizetype cubePackageCardBytes = qsizetype(CubeArea::cardSide) * CubeArea::cardSide * 4;

// Whether `error` is the launcher's refusal with exactly `text`.
bool isUploadRefusal(const std::exception_ptr &error, const QString &text)
{
    try {
        std::rethrow_exception(error);
    } catch (const DiderOroError &refusal) {
        return refusal.kind() == DiderOroError::Kind::uploadRejected && refusal.text() == text;
    } catch (...) {
    }
    return false;
}

bool isCancellation(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CancelledError &) {
        return true;
    } catch (...) {
    }
    return false;
}

QString cubeUploadFailureText(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return FriendlyError::text(failure);
    } catch (...) {
    }
    return FriendlyError::text(QStringLiteral("unknown error"));
}

// The size note of the "upload" step: whole kilobytes, at least 1.
QString cubePackageSizeNote(qsizetype bytes)
{
    return QString::number(std::max<qsizetype>(bytes / 1024, 1)) + QStringLiteral(" KB");
}

} // namespace

// ---- Drawing and uploading

QCoro::Task<CubeArea::DrawnPackage> CubeArea::drawPackage(QList<Theme> cards, QPointer<AppSettings> settings)
{
    QPointer<CubeArea> self(this);
    DrawnPackage drawn;
    for (const Theme card : cards) {
        if (!settings || !self)
            break;
        const QString name = settings->cardTitle(card);
        auto drawing = renderTheme(card, settings);
        const std::optional<QByteArray> pixels = co_await std::move(drawing);
        if (!self)
            break;
        // A bitmap of any other size is no card: the encoder would read past it or draw a
        // shifted picture.
        std::optional<QByteArray> encoded;
        if (pixels && pixels->size() == cubePackageCardBytes)
            encoded = DeviceImage::encode(cardSide, cardSide, *pixels, false);
        if (!encoded) {
            m_context.say(name + QStringLiteral(": could not be drawn — skipped."));
            continue;
        }
        // Layers are numbered over the cards drawn, so the rotation never points at a gap.
        const int layer = int(drawn.layers.size()) + 1;
        drawn.names << name;
        if (const std::optional<QByteArray> png = ImageCodec::pngData(*pixels, cardSide, cardSide)) {
            const QImage preview = QImage::fromData(*png, "PNG");
            if (!preview.isNull())
                drawn.previews.insert(layer, preview);
        }
        drawn.layers.append(DeployPackager::Layer{layer, layer + 100, *encoded, *encoded});
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const DeployPackager::Layer &layer : std::as_const(drawn.layers))
        hash.addData(layer.defaultBin);
    drawn.digest = hash.result();
    co_return drawn;
}

QCoro::Task<bool> CubeArea::uploadPackage(QList<Theme> cards, QPointer<AppSettings> settings, DiveVezSession session,
                                          QString serial, bool force, CancelToken cancel)
{
    QPointer<CubeArea> self(this);
    auto drawing = drawPackage(cards, settings);
    const DrawnPackage drawn = co_await std::move(drawing);
    if (!self)
        co_return false;
    const QStringList &names = drawn.names;
    const LayerImageMap &previews = drawn.previews;
    const QList<DeployPackager::Layer> &layers = drawn.layers;
    const QByteArray &digest = drawn.digest;
    if (layers.isEmpty()) {
        editProgress([](StepProgress &progress) { progress.fail(QStringLiteral("render"), QStringLiteral("None of the cards could be drawn.")); });
        co_return false;
    }
    editProgress([](StepProgress &progress) { progress.done(QStringLiteral("render")); });

    if (!force && m_lastCubeDigest == digest) {
        WireLog::shared().event(QStringLiteral("cube: pictures unchanged — not uploaded again"));
        if (names != m_vivoLayerNames || previews.size() != m_vivoLayerImages.size()) {
            setVivoLayerNames(names);
            setVivoLayerImages(previews);
        }
        co_return true;
    }

    const QByteArray package = DeployPackager::buildTgz(layers, 1, false);
    editProgress([&package](StepProgress &progress) { progress.run(QStringLiteral("upload"), cubePackageSizeNote(package.size())); });
    auto checking = ensureCubeOnWiFi(session, serial, cancel);
    const bool onWiFi = co_await std::move(checking);
    if (!self || cancel.isCancelled())
        co_return false;
    if (!onWiFi) {
        const QString label = DiveVezSession::CubeWiFiState::label(m_vivoWiFiState);
        editProgress([&label](StepProgress &progress) {
            progress.fail(QStringLiteral("upload"), QStringLiteral("The cube's Wi-Fi is ") + label
                                                        + QStringLiteral(", so it cannot download cards. Set its Wi-Fi under "
                                                                         "Maintenance, wait for “connected”, then send again."));
        });
        co_return false;
    }

    auto uploading = uploadWithRecovery(session, serial, package, cancel);
    const bool accepted = co_await std::move(uploading);
    if (!self || !accepted)
        co_return false;

    const int count = int(layers.size());
    setLastPublishedVivoLayers(count);
    if (settings)
        settings->setVivoLayerCount(count); // the setter saves
    setVivoLayerNames(names);
    setVivoLayerImages(previews);
    setVivoLayerIndex(0);
    setLastCubeSentAt(Timing::now());
    setLastCubeDigest(digest);
    editProgress([](StepProgress &progress) { progress.done(QStringLiteral("upload")); });
    co_return true;
}

// One upload; when the launcher is out of upload slots or reports the cube offline, the
// maintenance repair for it and at most one more upload. Failures are reported with the
// first error's text. False also when the send was cancelled.
QCoro::Task<bool> CubeArea::uploadWithRecovery(const DiveVezSession &session, const QString &serial, const QByteArray &tgz,
                                               CancelToken cancel)
{
    QPointer<CubeArea> self(this);
    const std::function<QCoro::Task<bool>()> upload = [session, serial, tgz, cancel] { return session.upload(serial, tgz, cancel); };

    std::exception_ptr firstError;
    try {
        auto first = onBarThread(*m_context.barIo, upload);
        co_await std::move(first); // the first answer's flag is not looked at: returning is success
        if (!self || cancel.isCancelled())
            co_return false;
        co_return true;
    } catch (...) {
        firstError = std::current_exception();
    }
    if (!self || isCancellation(firstError) || cancel.isCancelled())
        co_return false;

    bool repaired = false;
    if (isUploadRefusal(firstError, DiveVezSession::launcherExhaustedText)) {
        const auto restart = m_seams.restartBarLauncher ? m_seams.restartBarLauncher : m_neighbours.restartBarLauncher;
        if (restart) {
            auto restarting = restart(QStringLiteral("it is out of upload slots"));
            repaired = co_await std::move(restarting);
            if (!self)
                co_return false;
        }
    } else if (isUploadRefusal(firstError, DiveVezSession::moduleOfflineText)) {
        const auto recover = m_seams.recoverStaleCubeModule ? m_seams.recoverStaleCubeModule : m_neighbours.recoverStaleCubeModule;
        if (recover) {
            auto recovering = recover();
            repaired = co_await std::move(recovering);
            if (!self)
                co_return false;
        }
    }

    if (repaired) {
        editProgress([](StepProgress &progress) { progress.run(QStringLiteral("upload"), QStringLiteral("launcher restarted — sending again")); });
        auto waiting = cancellableSleep(waitSeconds(relaunchSeconds), cancel);
        co_await std::move(waiting);
        if (!self || cancel.isCancelled())
            co_return false;
        bool acceptedAgain = false;
        try {
            auto second = onBarThread(*m_context.barIo, upload);
            acceptedAgain = co_await std::move(second);
        } catch (...) {
        }
        if (!self)
            co_return false;
        if (acceptedAgain)
            co_return true;
    }

    const QString text = cubeUploadFailureText(firstError);
    editProgress([&text](StepProgress &progress) { progress.fail(QStringLiteral("upload"), text); });
    m_context.say(QStringLiteral("Sending to the cube did not complete: ") + text);
    co_return false;
}

QCoro::Task<bool> CubeArea::ensureCubeOnWiFi(DiveVezSession session, QString serial, CancelToken cancel)
{
    QPointer<CubeArea> self(this);
    auto reading = readCubeProperty(session, serial, Proto::Property::wifi);
    const std::optional<qint64> state = co_await std::move(reading);
    if (!self)
        co_return false;
    noteWiFiState(state);
    if (!cubeOffline())
        co_return true;
    if (m_vivoWiFiState != int(DiveVezSession::CubeWiFiState::connecting))
        co_return false;

    // Still joining: the cube is given its own network again, which completes a stuck join.
    auto readingWiFi = readCubeWiFi(session, serial);
    const std::optional<DiveVezSession::ModuleWiFi> wifi = co_await std::move(readingWiFi);
    if (!self || !wifi || wifi->ssid.isEmpty())
        co_return false;
    const QString ssid = wifi->ssid;
    editProgress([&ssid](StepProgress &progress) {
        progress.run(QStringLiteral("upload"), QStringLiteral("cube still joining “") + ssid + QStringLiteral("” — nudging it"));
    });
    m_context.say(QStringLiteral("The cube is still joining “") + ssid
                  + QStringLiteral("” — sending its Wi-Fi settings again to complete the join…"));
    auto writing = writeCubeWiFi(session, serial, *wifi);
    co_await std::move(writing); // the reply is not looked at
    if (!self)
        co_return false;
    for (int poll = 0; poll < joinPolls; ++poll) {
        auto waiting = cancellableSleep(waitSeconds(joinPollSeconds), cancel);
        co_await std::move(waiting);
        if (!self || cancel.isCancelled())
            co_return false;
        auto again = readCubeProperty(session, serial, Proto::Property::wifi);
        const std::optional<qint64> now = co_await std::move(again);
        if (!self)
            co_return false;
        noteWiFiState(now);
        if (!cubeOffline())
            co_return true;
    }
    co_return false;
}

// ---- Calendar permission

void CubeArea::requestCardPermissions(Theme card)
{
    if (card != Theme::calendar)
        return;
    runPermission(); // runs on by itself
}

QCoro::Task<> CubeArea::runPermission()
{
    QPointer<CubeArea> self(this);
    switch (CalendarSource::authorization()) {
    case CalAuth::authorized:
        co_return;
    case CalAuth::denied:
        m_context.say(QStringLiteral("The calendars chosen for Quillmor cannot be read. Choose your calendar files again in Cube Cards → Calendar."));
        co_return;
    case CalAuth::notDetermined:
        break;
    }
    auto asking = CalendarSource::requestAccess();
    const bool granted = co_await std::move(asking);
    if (!self)
        co_return;
    m_context.say(granted ? QStringLiteral("Calendars chosen — the card shows your next events.")
                          : QStringLiteral("No calendars were chosen. Choose your calendar files in Cube Cards → Calendar."));
}
