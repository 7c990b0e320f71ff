// The vendor's launcher and bridge on the bar: the check of the installed versions against
// the vendor's latest release, and the update that downloads, verifies and installs them.
#include "software/SoftwareArea.h"

#include "core/AppInfo.h"
#include "core/AreaContext.h"
#include "foundation/Timing.h"
#include "protocol/DiderOroError.h"
#include "protocol/FriendlyError.h"
#include "protocol/HttpTransportError.h"
#include "vendor/ApkInfo.h"
#include "vendor/VendorDownload.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QStandardPaths>

namespace SoftwareBarSoftwareDetail {

// Built once on first call and returned by reference. The check uses it as the status message when
// there is no bridge, the connection fails, or the device reports itself unauthorized.
const QString &needsBridgeText()
{
    static const QString text = QStringLiteral("The bar's versions need the debug bridge: finish its three steps in Settings → Debug Bridge first.");
    return text;
}

// Both the release lookup and every download send this user agent, which the repository address
// from AppInfo makes identifiable.
QByteArray vendorUserAgent()
{
    return (QStringLiteral("Quillmor (+") + AppInfo::repositoryAddress() + QLatin1Char(')')).toUtf8();
}

// The folder and every missing one above it up to the cache root, owner-only.
bool makeOwnerOnly(const QString &path)
{
    // If mkpath fails, returns false without touching permissions. Otherwise returns the result of
    // setting owner read, write and enter on `path` itself.
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The package is taken by value so it lives in the coroutine frame while the bridge call is
// suspended. The caller must keep `bridge` alive until the returned task finishes.
QCoro::Task<std::optional<NamedVersion>> versionOn(const AdbBridge &bridge, QString package)
{
    auto reading = bridge.packageVersion(std::move(package));
    co_return co_await std::move(reading);
}

} // namespace SoftwareBarSoftwareDetail

// A non-empty seam value overrides the platform cache location, for example
// ~/.cache/Quillmor/vendor on Linux.
QString SoftwareArea::vendorCacheDir() const
{
    if (!m_seams.vendorCacheDir.isEmpty())
        return m_seams.vendorCacheDir;
    const QString root = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return root + QStringLiteral("/Quillmor/vendor");
}

void SoftwareArea::checkBarSoftware()
{
    // Only one check or update runs at a time. Busy is set before the coroutine starts, so a
    // second press returns here.
    if (m_barSoftwareBusy)
        return;
    setBarSoftwareBusy(QStringLiteral("Checking…"));
    // The lambda coroutine runs at once and holds a QPointer in its frame. After every co_await,
    // `self` is null if the area was destroyed, so each resume tests it before touching any
    // member.
    [](QPointer<SoftwareArea> self) -> QCoro::Task<> {
        using namespace SoftwareBarSoftwareDetail;
        BarSoftwareStatus status;
        status.checkedAt = Timing::now();
        const std::optional<AdbBridge> bridge = self->adbForBar();
        bool usable = false;
        if (bridge) {
            auto connecting = bridge->connect();
            usable = co_await std::move(connecting);
            if (!self)
                co_return;
            if (usable) {
                auto asking = bridge->state();
                // A device in adb's "unauthorized" state cannot run commands, so it is treated
                // like a failed connection.
                usable = !(co_await std::move(asking)).contains(QLatin1String("unauthorized"));
                if (!self)
                    co_return;
            }
        }
        // An unusable bridge only skips the version reads. The latest release is still fetched, so
        // the status can show it next to the bridge message.
        if (!usable) {
            status.message = needsBridgeText();
        } else {
            // The two reads run one after the other on the same bridge. `self` is tested only
            // after both, because versionOn does not touch the area.
            auto launcher = versionOn(*bridge, VendorRelease::launcherPackage);
            status.launcher = co_await std::move(launcher);
            auto bridgeVersion = versionOn(*bridge, VendorRelease::bridgePackage);
            status.bridge = co_await std::move(bridgeVersion);
            if (!self)
                co_return;
        }
        const VendorHosts hosts = self->hosts();
        const VendorHosts::Address latest = hosts.latestRelease();
        try {
            // A missing address is raised as a transport error. It then goes through the same
            // catch and FriendlyError text as a real network failure, with `notSet` as its
            // wording.
            if (!latest.url)
                throw HttpTransportError(QNetworkReply::ProtocolUnknownError, latest.notSet);
            VendorRelease::Source source;
            source.latest = *latest.url;
            source.webHost = hosts.value(VendorHosts::Host::releaseWebHost);
            source.tls = self->tls();
            source.userAgent = vendorUserAgent();
            auto fetching = VendorRelease::fetchLatest(source);
            status.release = co_await std::move(fetching);
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            // The fetch error is appended to any bridge message after a space, so one status line
            // carries both, for example "…Debug Bridge first. Could not read the vendor's
            // releases…".
            status.message = (status.message ? *status.message + QLatin1Char(' ') : QString())
                             + QStringLiteral("Could not read the vendor's releases on GitHub: ") + FriendlyError::text(error);
        }
        if (!self)
            co_return;
        // The new status is published first, and busy is cleared last.
        self->setBarSoftware(status);
        self->setBarSoftwareBusy(std::nullopt);
    }(this);
}

void SoftwareArea::updateBarSoftware()
{
    if (m_barSoftwareBusy)
        return;
    // The assets come from the status of the last check. Without a bridge or pending updates
    // nothing happens and busy is never set.
    const std::optional<AdbBridge> bridge = adbForBar();
    const QList<VendorRelease::Asset> assets = m_barSoftware.updates();
    if (!bridge || assets.isEmpty())
        return;
    setBarSoftwareBusy(QStringLiteral("Starting…"));
    // The returned task is not awaited. The coroutine guards itself with its own QPointer and
    // clears busy when it ends.
    runBarSoftwareUpdate(*bridge, assets);
}

QCoro::Task<> SoftwareArea::runBarSoftwareUpdate(AdbBridge bridge, QList<VendorRelease::Asset> assets)
{
    using namespace SoftwareBarSoftwareDetail;
    QPointer<SoftwareArea> self(this);
    // This is a working copy of the last check. Its release and versions drive the package and
    // version tests below. The old message is dropped so a stale error does not outlive this run.
    BarSoftwareStatus status = m_barSoftware;
    status.message.reset();
    QStringList installed;
    std::optional<QString> failure;

    const QString folder = vendorCacheDir();
    makeOwnerOnly(folder);
    // Assets install in order. The first failure breaks the loop, so later assets are skipped
    // while earlier installs stay on the bar.
    for (const VendorRelease::Asset &asset : assets) {
        try {
            VendorDownload::Request request;
            request.asset = asset;
            request.folder = folder;
            request.tls = tls();
            request.userAgent = vendorUserAgent();
            // The callback captures the QPointer and the asset by value. The size uses integer
            // division: 45,678,901 bytes shows as "45 MB", and anything under 1,000,000 bytes
            // shows as "0 MB".
            request.downloading = [self, asset] {
                if (self)
                    self->setBarSoftwareBusy(QStringLiteral("Downloading ") + asset.name + QStringLiteral(" (")
                                             + QString::number(asset.size / 1'000'000) + QStringLiteral(" MB)…"));
            };
            auto downloading = VendorDownload::fetch(request);
            const QString file = co_await std::move(downloading);
            if (!self)
                co_return;

            // Checked again right before it goes to the bar.
            auto rechecking = VendorRelease::matches(file, asset);
            const bool matching = co_await std::move(rechecking);
            if (!self)
                co_return;
            if (!matching)
                throw DiderOroError::protocolError(asset.name + QStringLiteral(" does not match the SHA-256 GitHub lists for it; not installed."));

            // A non-empty unzip seam replaces the standard unzip tool.
            auto reading = ApkInfo::read(file, m_seams.unzip.isEmpty() ? ApkInfo::standardUnzip() : m_seams.unzip);
            const ApkInfo info = co_await std::move(reading);
            if (!self)
                co_return;
            // Only an asset equal to the release's launcher asset counts as the launcher; every
            // other asset is checked as the bridge package. With no release in the status, all
            // assets are checked as the bridge.
            const bool isLauncher = status.release && status.release->launcher == asset;
            const QString expected = isLauncher ? VendorRelease::launcherPackage : VendorRelease::bridgePackage;
            if (info.package != expected)
                throw DiderOroError::protocolError(asset.name + QStringLiteral(" is not ") + expected + QStringLiteral(" but ")
                                                   + info.package + QStringLiteral("; not installed."));
            const std::optional<NamedVersion> have = isLauncher ? status.launcher : status.bridge;
            // With a version on the bar, the APK's code must be strictly higher: 41 installed and
            // 42 offered installs, but 42 against 42 is refused. With nothing installed, any code
            // of 1 or more passes.
            const bool newer = have ? have->code < info.versionCode : info.versionCode >= 1;
            if (!newer)
                throw DiderOroError::protocolError(asset.name + QStringLiteral(" is version ") + info.versionName + QStringLiteral(" (")
                                                   + QString::number(info.versionCode)
                                                   + QStringLiteral("), not newer than what the bar has; not installed."));

            setBarSoftwareBusy(QStringLiteral("Installing ") + asset.name + QStringLiteral(" on the bar… (")
                               + (isLauncher ? QStringLiteral("the launcher restarts") : QStringLiteral("a minute or two"))
                               + QLatin1Char(')'));
            m_context.say(QStringLiteral("Bar: installing ") + asset.name + QStringLiteral("…"));
            auto installing = bridge.install(file, AdbBridge::installVendorSeconds);
            const QString output = co_await std::move(installing);
            if (!self)
                co_return;
            // adb reports a completed install with "Success" in its output. Any other output,
            // trimmed, becomes the failure text.
            if (!output.contains(QLatin1String("Success")))
                throw DiderOroError::protocolError(QStringLiteral("adb install of ") + asset.name + QStringLiteral(" failed: ")
                                                   + output.trimmed());
            // Collects entries like "launcher 2.3" for the summary "Bar: launcher 2.3 and bridge
            // 1.1 installed.".
            installed.append((isLauncher ? QStringLiteral("launcher ") : QStringLiteral("bridge ")) + info.versionName);
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            failure = FriendlyError::text(error);
            break;
        }
    }

    // After a failure, only the failure is announced, even if an earlier asset did install.
    if (failure) {
        status.message = *failure;
        m_context.say(QStringLiteral("Bar software update stopped: ") + *failure);
    } else {
        m_context.say(QStringLiteral("Bar: ") + installed.join(QStringLiteral(" and ")) + QStringLiteral(" installed."));
    }

    // The pause runs on both outcomes before the versions are read again, giving the bar time to
    // settle after an install.
    auto settling = m_pauses.sleep(vendorSettleSeconds);
    co_await std::move(settling);
    if (!self)
        co_return;
    setBarSoftwareBusy(QStringLiteral("Checking…"));
    auto connecting = bridge.connect();
    const bool connected = co_await std::move(connecting);
    if (!self)
        co_return;
    // If reconnecting fails, the versions from before the update stay in the status. The status
    // still gets a new check time and is published.
    if (connected) {
        auto launcher = versionOn(bridge, VendorRelease::launcherPackage);
        status.launcher = co_await std::move(launcher);
        auto bridgeVersion = versionOn(bridge, VendorRelease::bridgePackage);
        status.bridge = co_await std::move(bridgeVersion);
        if (!self)
            co_return;
    }
    status.checkedAt = Timing::now();
    setBarSoftware(status);
    setBarSoftwareBusy(std::nullopt);
}
