// The bar's screensaver: which apps are screensavers, which one is active, the lock times'
// labels, and changing the setting one change at a time.
#include "software/SoftwareArea.h"

#include "core/AreaContext.h"
#include "foundation/OnBarThread.h"
#include "protocol/FriendlyError.h"

#include <QPointer>

namespace SoftwareScreensaverDetail {

// The bar's older scheme names some screensavers by a word of its own.
const QMap<QString, QString> &legacyURIs()
{
    // Maps a package name to the older scheme's word. isActiveScreensaver and
    // writeScreensaverChanges both look packages up here, so an entry here is both matched and
    // written in the older scheme.
    static const QMap<QString, QString> table{{QStringLiteral("com.racecar.screensaver"), QStringLiteral("racecar")}};
    return table;
}

// The setting a change builds on when none was ever read and the read before writing also fails:
// feature off, lock time TIME_5MIN, scheme version 0. No package or uri is set here.
DiveVezSession::ScreensaverConfig defaultConfig()
{
    DiveVezSession::ScreensaverConfig config;
    config.featureEnabled = false;
    config.lockTime = QStringLiteral("TIME_5MIN");
    config.ver = 0;
    return config;
}

} // namespace SoftwareScreensaverDetail

// Keeps the bar's apps in their order, only those flagged isScreensaver; the list is empty when
// there are none.
SoftwareArea::AppInfoList SoftwareArea::screensaverApps() const
{
    AppInfoList list;
    for (const DiveVezSession::AppInfo &app : m_barApps) {
        if (app.isScreensaver)
            list.append(app);
    }
    return list;
}

// The field compared depends on the scheme version. At ver 0 or 1 with a uri, it is the uri;
// otherwise it is the package name. An app matches on its package name, or on its legacy word when
// it has one. Example: ver 0 with uri "racecar" matches the app com.racecar.screensaver.
bool SoftwareArea::isActiveScreensaver(const DiveVezSession::AppInfo &app) const
{
    // With no setting read yet, no app counts as active.
    if (!m_screensaver)
        return false;
    const std::optional<QString> identifier =
        m_screensaver->ver <= 1 && m_screensaver->uri ? m_screensaver->uri : m_screensaver->packageName;
    if (!identifier)
        return false;
    const auto legacy = SoftwareScreensaverDetail::legacyURIs().constFind(app.packageName);
    return *identifier == app.packageName
           || (legacy != SoftwareScreensaverDetail::legacyURIs().constEnd() && *identifier == *legacy);
}

// An unknown code is shown as the code itself, so a new lock time still gets some label.
QString SoftwareArea::lockTimeLabel(const QString &code)
{
    static const QMap<QString, QString> labels{
        {QStringLiteral("TIME_30S"), QStringLiteral("30 s")},  {QStringLiteral("TIME_1MIN"), QStringLiteral("1 min")},
        {QStringLiteral("TIME_2MIN"), QStringLiteral("2 min")}, {QStringLiteral("TIME_3MIN"), QStringLiteral("3 min")},
        {QStringLiteral("TIME_4MIN"), QStringLiteral("4 min")}, {QStringLiteral("TIME_5MIN"), QStringLiteral("5 min")},
        {QStringLiteral("NEVER"), QStringLiteral("never")},
    };
    return labels.value(code, code);
}

// Each unset optional leaves that part of the setting as it is. With no selected session the
// change is dropped, not queued. A call while a write loop runs only queues, and the running loop
// picks the change up.
void SoftwareArea::setScreensaver(std::optional<bool> enabled, std::optional<QString> lockTime,
                                  std::optional<DiveVezSession::AppInfo> app)
{
    if (!m_context.selectedSession())
        return;
    m_screensaverChanges.append({enabled, std::move(lockTime), std::move(app)});
    if (m_writingScreensaver)
        return;
    m_writingScreensaver = true;
    // Started without waiting; m_writingScreensaver stays set until the loop has emptied the
    // queue.
    writeScreensaverChanges();
}

// Each change is built when it goes out, on the setting as the last write left it, so a
// second change made while the first was under way keeps what the first one changed.
QCoro::Task<> SoftwareArea::writeScreensaverChanges()
{
    // The object can be destroyed while an await is pending, so every resume checks self before
    // touching a member and returns at once if it is gone.
    QPointer<SoftwareArea> self(this);
    while (!m_screensaverChanges.isEmpty()) {
        // Taken before any await, so changes queued during the awaits below wait behind it in
        // order.
        const ScreensaverChange change = m_screensaverChanges.takeFirst();
        const std::optional<DiveVezSession> session = m_context.selectedSession();
        // The session may be deselected between changes; this change is then dropped and the loop
        // goes on to the next.
        if (!session)
            continue;
        if (!m_screensaver) {
            // Never read (a refresh ends early while the marketplace does not answer): a
            // change built on the default would switch the bar's screensaver off.
            auto reading = readScreensaverSetting(*session);
            OptionalScreensaver current = co_await std::move(reading);
            if (!self)
                co_return;
            // The read result is kept only if nothing set the setting meanwhile. When the read
            // fails, the default below is used.
            if (current && !m_screensaver)
                setScreensaver(current);
        }
        // Only the parts the change names overwrite the current setting.
        DiveVezSession::ScreensaverConfig config = m_screensaver.value_or(SoftwareScreensaverDetail::defaultConfig());
        if (change.enabled)
            config.featureEnabled = *change.enabled;
        if (change.lockTime)
            config.lockTime = *change.lockTime;
        // Choosing an app always sets the package name; the uri and version follow the legacy
        // table. Example: com.racecar.screensaver writes uri "racecar" with ver 0. Any other
        // package writes its own name as uri with ver 2, which isActiveScreensaver then compares
        // by package name.
        if (change.app) {
            const QString package = change.app->packageName;
            const auto legacy = SoftwareScreensaverDetail::legacyURIs().constFind(package);
            config.packageName = package;
            if (legacy != SoftwareScreensaverDetail::legacyURIs().constEnd()) {
                config.uri = *legacy;
                config.ver = 0;
            } else {
                config.uri = package;
                config.ver = 2;
            }
        }
        try {
            // Captures session and config by value, so the bar thread writes this change's config
            // even while later changes queue up.
            const std::function<QCoro::Task<bool>()> write = [session, config] { return session->writeScreensaver(config); };
            auto writing = onBarThread(*m_context.barIo, write);
            const bool accepted = co_await std::move(writing);
            if (!self)
                co_return;
            // A refusal, like an exception, reports the error and moves on without reading back,
            // so the stored setting stays as it was before this change.
            if (!accepted) {
                setAppStoreError(QStringLiteral("The bar refused the screensaver setting."));
                continue;
            }
        } catch (const std::exception &error) {
            if (!self)
                co_return;
            setAppStoreError(QStringLiteral("Screensaver setting failed: ") + FriendlyError::text(error));
            continue;
        }
        auto readingBack = readScreensaverSetting(*session);
        const OptionalScreensaver readBack = co_await std::move(readingBack);
        if (!self)
            co_return;
        // When the read fails the page shows what was asked for.
        setScreensaver(readBack ? readBack : OptionalScreensaver(config));
        // Announces the config as written, naming the app only when this change chose one.
        m_context.say(QStringLiteral("Bar: screensaver ")
                      + (config.featureEnabled ? QStringLiteral("on, after ") + lockTimeLabel(config.lockTime) : QStringLiteral("off"))
                      + (change.app ? QStringLiteral(" · ") + change.app->appName : QString()) + QStringLiteral("."));
    }
    // Cleared only once the queue is empty, so the next setScreensaver call starts a new loop.
    m_writingScreensaver = false;
}

// Runs the read on the bar thread; any std::exception becomes nullopt, so callers see a failed
// read as no setting.
QCoro::Task<SoftwareArea::OptionalScreensaver> SoftwareArea::readScreensaverSetting(DiveVezSession session) const
{
    try {
        const std::function<QCoro::Task<DiveVezSession::ScreensaverConfig>()> read = [session] {
            return session.readScreensaver();
        };
        auto reading = onBarThread(*m_context.barIo, read);
        co_return OptionalScreensaver(co_await std::move(reading));
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}
