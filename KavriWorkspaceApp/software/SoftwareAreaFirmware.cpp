// The bar's firmware apps: which may be turned off, their names, the refresh of the apps
// turned off and of the launcher apps the core service does not list, and the switch.
#include "software/SoftwareArea.h"

#include "core/AreaContext.h"
#include "foundation/OnBarThread.h"
#include "vendor/VendorRelease.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSettings>
#include <QVariantMap>

namespace SoftwareFirmwareDetail {

// This QSettings key holds a map from package to the name shown when it was turned off.
const QString turnedOffNamesKey = QStringLiteral("turnedOffAppNames");

const QStringList &alwaysAllowed()
{
    // canTurnOff checks these before any rule, so they stay switchable despite the "com.android."
    // prefix.
    static const QStringList list{
        QStringLiteral("com.android.soundrecorder"), QStringLiteral("com.android.wallpaper"),
        QStringLiteral("com.android.music"),         QStringLiteral("com.android.gallery3d"),
        QStringLiteral("com.android.deskclock"),     QStringLiteral("com.android.calendar"),
        QStringLiteral("com.android.email"),         QStringLiteral("com.android.browser"),
        QStringLiteral("com.android.camera2"),
    };
    return list;
}

const QStringList &protectedPackages()
{
    // These packages are never switchable, even if they would match the character rule.
    static const QStringList list{VendorRelease::launcherPackage, VendorRelease::bridgePackage,
                                  QStringLiteral("com.dideroro.inputmethod")};
    return list;
}

const QMap<QString, QString> &firmwareLabels()
{
    // firmwareAppName and turnedOffName both use these names before any fallback.
    static const QMap<QString, QString> labels{
        {QStringLiteral("com.android.soundrecorder"), QStringLiteral("Sound Recorder")},
        {QStringLiteral("com.android.wallpaper"), QStringLiteral("Wallpapers")},
        {QStringLiteral("com.softwinner.fireplayer"), QStringLiteral("Videos")},
        {QStringLiteral("com.softwinner.update"), QStringLiteral("Local Update")},
        {QStringLiteral("com.tcw.tcwaging"), QStringLiteral("TCWAging (factory burn-in test)")},
        {QStringLiteral("dideroro.tester"), QStringLiteral("KBX质检软件 (factory quality check)")},
    };
    return labels;
}

QMap<QString, QString> turnedOffNames(const QSettings &defaults)
{
    const QVariant stored = defaults.value(turnedOffNamesKey);
    QMap<QString, QString> names;
    // Anything other than a stored map gives an empty result. Entries whose value is not a string
    // are dropped.
    if (stored.typeId() != QMetaType::QVariantMap)
        return names;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() == QMetaType::QString)
            names.insert(it.key(), it.value().toString());
    }
    return names;
}

// Only spaces and tabs are trimmed, at both ends; other characters stop the trim. For example, "
// com.x\t" gives "com.x".
QString trimmedBlanks(QStringView text)
{
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && (text[from] == u' ' || text[from] == u'\t'))
        ++from;
    while (to > from && (text[to - 1] == u' ' || text[to - 1] == u'\t'))
        --to;
    return text.sliced(from, to - from).toString();
}

} // namespace SoftwareFirmwareDetail

// Rules apply in order: allowed list, protected list, prefix deny list, then the character
// pattern. "com.android.music" passes; "com.android.settings" fails on its prefix; "android" also
// blocks anything that merely starts with it; an empty name fails the one-or-more pattern.
bool SoftwareArea::canTurnOff(const QString &package)
{
    using namespace SoftwareFirmwareDetail;
    if (alwaysAllowed().contains(package))
        return true;
    if (protectedPackages().contains(package))
        return false;
    for (const char *prefix : {"nl.tavelmoor.quillmor.", "android", "com.android.", "com.google."}) {
        if (package.startsWith(QLatin1String(prefix)))
            return false;
    }
    static const QRegularExpression allowed(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_.]+")));
    return allowed.match(package).hasMatch();
}

QString SoftwareArea::firmwareAppName(const QString &package)
{
    const auto label = SoftwareFirmwareDetail::firmwareLabels().constFind(package);
    if (label != SoftwareFirmwareDetail::firmwareLabels().constEnd())
        return *label;
    const QStringList pieces = package.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    // With no stored label, the last dotted piece is used, first letter upper-cased:
    // "com.acme.notes" gives "Notes". A name made only of dots has no pieces and is returned
    // unchanged.
    QString last = pieces.isEmpty() ? package : pieces.last();
    if (!last.isEmpty())
        last[0] = last[0].toUpper();
    return last;
}

OptionalText SoftwareArea::turnedOffName(const QString &package) const
{
    // The name saved when the app was turned off wins over the built-in label. With neither, the
    // result is nullopt.
    const QMap<QString, QString> names = SoftwareFirmwareDetail::turnedOffNames(*m_context.defaults);
    if (names.contains(package))
        return names.value(package);
    const auto label = SoftwareFirmwareDetail::firmwareLabels().constFind(package);
    if (label != SoftwareFirmwareDetail::firmwareLabels().constEnd())
        return *label;
    return std::nullopt;
}

void SoftwareArea::refreshTurnedOffApps()
{
    const std::optional<AdbBridge> bridge = adbForBar();
    if (!bridge)
        return;
    [](QPointer<SoftwareArea> self, AdbBridge bridge) -> QCoro::Task<> {
        auto connecting = bridge.connect();
        const bool connected = co_await std::move(connecting);
        // No bridge or a refused connection ends the refresh silently, leaving both lists as they
        // were.
        if (!self || !connected)
            co_return;
        auto listing = bridge.shell(QStringLiteral("pm list packages -d"));
        const QString disabled = co_await std::move(listing);
        if (!self)
            co_return;
        TextSet off;
        // pm prints each disabled package as "package:<name>". The eight-character prefix is cut,
        // and only switchable names are kept.
        for (const QString &line : disabled.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!line.startsWith(QLatin1String("package:")))
                continue;
            const QString package = SoftwareFirmwareDetail::trimmedBlanks(QStringView(line).sliced(8));
            if (canTurnOff(package))
                off.insert(package);
        }
        // The turned-off set is published before the second query runs.
        self->setTurnedOffApps(off);

        // The brief output names each launcher activity as "package/activity". Lines without a
        // slash are skipped.
        auto querying = bridge.shell(QStringLiteral(
            "cmd package query-activities --brief -a android.intent.action.MAIN -c android.intent.category.LAUNCHER"));
        const QString launchers = co_await std::move(querying);
        if (!self)
            co_return;
        // Splits on every Unicode line break, with CRLF taken as one break.
        static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\n\\r\\v\\f\\x{0085}\\x{2028}\\x{2029}]"));
        TextMap unlisted;
        for (const QString &raw : launchers.split(lineBreak, Qt::SkipEmptyParts)) {
            const QString line = SoftwareFirmwareDetail::trimmedBlanks(raw);
            const qsizetype slash = line.indexOf(QLatin1Char('/'));
            if (slash < 0)
                continue;
            const QString package = line.left(slash);
            // Packages already in the bar's own app list, or not switchable, are left out. The
            // rest map to their display name.
            const bool listed = std::any_of(self->m_barApps.begin(), self->m_barApps.end(),
                                            [&](const DiveVezSession::AppInfo &app) { return app.packageName == package; });
            if (listed || !canTurnOff(package))
                continue;
            unlisted.insert(package, firmwareAppName(package));
        }
        self->setUnlistedBarApps(unlisted);
    }(this, *bridge);
}

void SoftwareArea::setAppTurnedOn(QString package, QString name, bool on)
{
    // Protected or unknown-pattern packages and a switch already in progress are ignored. Busy is
    // tracked per package.
    if (!canTurnOff(package) || m_appBusy)
        return;
    const std::optional<AdbBridge> bridge = adbForBar();
    if (!bridge)
        return;
    setAppBusy(package);
    [](QPointer<SoftwareArea> self, AdbBridge bridge, QString package, QString name, bool on) -> QCoro::Task<> {
        auto connecting = bridge.connect();
        const bool connected = co_await std::move(connecting);
        if (!self)
            co_return;
        if (!connected) {
            self->m_context.say(QStringLiteral("The bar does not accept the debug bridge. See Settings → Debug Bridge."));
            self->setAppBusy(std::nullopt);
            co_return;
        }
        // On runs pm enable. Off uses disable-user for user 0.
        auto switching = bridge.shell(on ? QStringLiteral("pm enable ") + package
                                         : QStringLiteral("pm disable-user --user 0 ") + package);
        const QString output = co_await std::move(switching);
        if (!self)
            co_return;

        // The stored name is updated from the request, before the command output is judged.
        QMap<QString, QString> names = SoftwareFirmwareDetail::turnedOffNames(*self->m_context.defaults);
        if (on)
            names.remove(package);
        else
            names.insert(package, name);
        QVariantMap stored;
        for (auto it = names.begin(); it != names.end(); ++it)
            stored.insert(it.key(), it.value());
        self->m_context.defaults->setValue(SoftwareFirmwareDetail::turnedOffNamesKey, stored);

        // The package's own name may hold the word ("com.x.disabledapp"): judge the rest.
        QString verdict = output;
        verdict.remove(package);
        // The word is looked for anywhere in the rest of the output. If it is missing, the set is
        // left as it was and the output is reported.
        if (verdict.contains(on ? QLatin1String("enabled") : QLatin1String("disabled"))) {
            TextSet off = self->m_turnedOffApps;
            if (on) {
                off.remove(package);
                self->m_context.say(name + QStringLiteral(" is turned on again."));
            } else {
                off.insert(package);
                self->m_context.say(name + QStringLiteral(" is turned off on the bar."));
            }
            self->setTurnedOffApps(off);
        } else {
            self->m_context.say(QStringLiteral("The bar did not ") + (on ? QStringLiteral("turn on") : QStringLiteral("turn off"))
                                + QLatin1Char(' ') + name + QStringLiteral(": ") + output.trimmed());
        }
        // The bar's app list is reloaded first when a session is selected. Both refreshed lists
        // then exclude apps it now lists, and busy is cleared last.
        if (const std::optional<DiveVezSession> session = self->m_context.selectedSession()) {
            auto listing = self->reloadBarApps(*session);
            co_await std::move(listing);
            if (!self)
                co_return;
        }
        self->refreshTurnedOffApps();
        self->setAppBusy(std::nullopt);
    }(this, *bridge, std::move(package), std::move(name), on);
}
