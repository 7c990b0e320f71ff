// Our companion apps on the bar: their installed versions, where their APKs are, and
// installs, updates and removals over the debug bridge.
#include "software/SoftwareArea.h"
#include "feeds/PageCatalogue.h"

#include "core/AreaContext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace SoftwareCompanionDetail {

// The version as whole numbers: pieces between dots, a piece that is not a plain
// integer counting as 0.
QList<qint64> versionNumbers(const QString &version)
{
    // Examples: "2.10.1" gives [2, 10, 1]; "1.2b" gives [1, 0]; "1..2" gives [1, 2] because empty
    // pieces are skipped.
    QList<qint64> numbers;
    for (const QString &piece : version.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 number = piece.toLongLong(&ok);
        // toLongLong also accepts a sign such as "+3", and the digit test turns that into 0. A
        // digit run too large for qint64 fails `ok` and also becomes 0.
        const bool plain = ok && std::all_of(piece.begin(), piece.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
        numbers.append(plain ? number : 0);
    }
    return numbers;
}

// Built once and returned by reference. It is the message shown when a companion install cannot
// connect.
const QString &bridgeRefusedLong()
{
    static const QString text = QStringLiteral(
        "The bar does not accept the debug bridge: WiFi ADB is off, after a reboot or after PC\u2011LINK was plugged into a "
        "computer. Switch WiFi ADB on in the bar's Developer options, then press Keep On After Reboots in Settings → Debug "
        "Bridge.");
    return text;
}

} // namespace SoftwareCompanionDetail

std::optional<QString> SoftwareArea::barAppVersion(const QString &page) const
{
    // The page maps to its package, and the first matching entry in the last app list wins.
    // nullopt means the package was not in that list.
    const QString package = BarAppPage::packageOf(page);
    for (const DiveVezSession::AppInfo &app : m_barApps) {
        if (app.packageName == package)
            return app.versionName;
    }
    return std::nullopt;
}

bool SoftwareArea::barAppNeedsUpdate(const QString &page) const
{
    const std::optional<QString> installed = barAppVersion(page);
    // A companion that is not installed never needs an update.
    if (!installed)
        return false;
    const QList<qint64> have = SoftwareCompanionDetail::versionNumbers(*installed);
    const QList<qint64> ours = SoftwareCompanionDetail::versionNumbers(BarAppPage::version);
    // Compares piece by piece, with a shorter list counting as older when it is a prefix of the
    // other. So [1, 9] is older than [1, 10]; equal versions are not; and "1.2" against "1.2.0"
    // reads as older.
    return std::lexicographical_compare(have.begin(), have.end(), ours.begin(), ours.end());
}

std::optional<QUrl> SoftwareArea::barAppIconURL(const QString &page) const
{
    const QString package = BarAppPage::packageOf(page);
    for (const DiveVezSession::AppInfo &app : m_barApps) {
        if (app.packageName != package)
            continue;
        // Returns nullopt when the package is listed with no icon, or when the icon text fails
        // strict parsing or is empty.
        if (!app.iconUrl)
            return std::nullopt;
        const QUrl url(*app.iconUrl, QUrl::StrictMode);
        return url.isValid() && !url.isEmpty() ? std::optional<QUrl>(url) : std::nullopt;
    }
    return std::nullopt;
}

QStringList SoftwareArea::standardBarAppFolders()
{
    // Beside the executable only: never the working folder, so an APK wherever the
    // application was started cannot reach the bar.
    const QString here = QCoreApplication::applicationDirPath();
    // Folders are tried in this order: the installed share layout one level up, then dist beside
    // the executable.
    return {QDir::cleanPath(here + QStringLiteral("/../share/quillmor/bar-apps")),
            QDir::cleanPath(here + QStringLiteral("/dist/bar-apps"))};
}

std::optional<QString> SoftwareArea::bundledAPK(const QString &apk, const QStringList &folders)
{
    // An empty list falls back to the standard folders, so the seam only replaces them when
    // non-empty. The first folder holding "<apk>.apk" as a regular file wins.
    for (const QString &folder : folders.isEmpty() ? standardBarAppFolders() : folders) {
        const QFileInfo file(QDir(folder).filePath(apk + QStringLiteral(".apk")));
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return std::nullopt;
}

void SoftwareArea::installBarApp(QString page)
{
    if (m_barAppBusy)
        return;
    // refreshAppStore runs after every attempt, including failed ones. `self` is tested first
    // because the install may outlive the area.
    [](QPointer<SoftwareArea> self, QString page) -> QCoro::Task<> {
        auto installing = self->performInstallBarApp(page);
        co_await std::move(installing);
        if (!self)
            co_return;
        self->refreshAppStore();
    }(this, std::move(page));
}

// Returns true only when adb's install output contains "Success". The early checks fail before
// busy is set, so only later paths must clear it.
QCoro::Task<bool> SoftwareArea::performInstallBarApp(QString page)
{
    const auto fail = [this](const QString &text) {
        setBarAppError(text);
        m_context.say(text);
    };
    const PageInfo *row = PageCatalogue::find(page);
    // An unknown page leaves `row` null and is reported as having no APK. A found APK therefore
    // implies `row` is non-null below.
    const std::optional<QString> apk = row ? bundledAPK(row->apk, m_seams.barAppFolders) : std::nullopt;
    if (!apk) {
        fail(QStringLiteral("No APK for ") + page + QStringLiteral(" in this build."));
        co_return false;
    }
    const std::optional<QString> tool = AdbBridge::find(m_seams.adbCandidates);
    if (!tool) {
        fail(AdbBridge::missingToolText());
        co_return false;
    }
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar();
    const std::optional<QString> address = bar ? m_context.address(bar->serialNo) : std::nullopt;
    if (!address) {
        fail(QStringLiteral("No DiveVez selected."));
        co_return false;
    }
    setBarAppBusy(page);
    QPointer<SoftwareArea> self(this);
    const AdbBridge bridge{*tool, *address};
    const QString label = row->title;
    auto connecting = bridge.connect();
    const bool connected = co_await std::move(connecting);
    if (!self)
        co_return false;
    if (!connected) {
        fail(SoftwareCompanionDetail::bridgeRefusedLong());
        // Every path after setBarAppBusy(page) clears busy before returning.
        setBarAppBusy(std::nullopt);
        co_return false;
    }
    auto installing = bridge.install(*apk, AdbBridge::installAppSeconds);
    const QString output = co_await std::move(installing);
    if (!self)
        co_return false;
    const bool success = output.contains(QLatin1String("Success"));
    QString message;
    if (success) {
        setBarAppError(std::nullopt);
        // Asks for a configuration push only after a successful install.
        Q_EMIT configPushWanted();
        message = label + QLatin1Char(' ') + BarAppPage::version
                  + QStringLiteral(" is on the bar — publish the Quillmor page on DiveVez to show its card there.");
    } else {
        message = QStringLiteral("Install of ") + label + QStringLiteral(" failed: ") + output.trimmed();
        setBarAppError(message);
    }
    m_context.say(message);
    setBarAppBusy(std::nullopt);
    co_return success;
}

void SoftwareArea::updateBarApps(QStringList pages)
{
    // Unlike installBarApp, this does not check busy. Pages install strictly one after another, a
    // failed page does not stop the rest, and the app store is refreshed once at the end.
    [](QPointer<SoftwareArea> self, QStringList pages) -> QCoro::Task<> {
        for (const QString &page : pages) {
            auto installing = self->performInstallBarApp(page);
            co_await std::move(installing);
            if (!self)
                co_return;
        }
        self->refreshAppStore();
    }(this, std::move(pages));
}

void SoftwareArea::uninstallBarApp(QString page)
{
    if (m_barAppBusy)
        return;
    const PageInfo *row = PageCatalogue::find(page);
    // An unknown page or a missing bar address returns without any message. Only a missing adb
    // tool sets an error.
    if (!row)
        return;
    const std::optional<QString> tool = AdbBridge::find(m_seams.adbCandidates);
    if (!tool) {
        setBarAppError(AdbBridge::missingToolText());
        return;
    }
    const std::optional<Store::PairedDiveVez> bar = m_context.selectedBar();
    const std::optional<QString> address = bar ? m_context.address(bar->serialNo) : std::nullopt;
    if (!address)
        return;
    setBarAppBusy(page);
    // Bridge, page and title are passed by value so they live in the coroutine frame across each
    // suspension.
    [](QPointer<SoftwareArea> self, AdbBridge bridge, QString page, QString label) -> QCoro::Task<> {
        auto connecting = bridge.connect();
        const bool connected = co_await std::move(connecting);
        if (!self)
            co_return;
        if (!connected) {
            const QString text = QStringLiteral("The bar does not accept the debug bridge. See Settings → Debug Bridge.");
            self->setBarAppError(text);
            self->m_context.say(text);
            self->setBarAppBusy(std::nullopt);
            co_return;
        }
        auto removing = bridge.uninstall(BarAppPage::packageOf(page));
        const QString output = co_await std::move(removing);
        if (!self)
            co_return;
        QString message;
        if (output.contains(QLatin1String("Success"))) {
            self->setBarAppError(std::nullopt);
            message = label + QStringLiteral(" removed from the bar.");
        } else {
            message = QStringLiteral("Could not remove ") + label + QStringLiteral(": ") + output.trimmed();
            self->setBarAppError(message);
        }
        self->m_context.say(message);
        // The app store is refreshed on both outcomes, before busy is cleared.
        self->refreshAppStore();
        self->setBarAppBusy(std::nullopt);
    }(this, AdbBridge{*tool, *address}, std::move(page), row->title);
}
