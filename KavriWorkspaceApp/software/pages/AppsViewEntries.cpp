// The Apps page's model side: the entries, their order, the filter and search, the groups,
// the card switch, and per companion page its description, symbol (from its catalogue row)
// and picture.
#include "software/pages/AppsView.h"

#include "design/SymbolIcons.h"
#include "feeds/PageCatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace {

// Spaces and tabs off both ends; line breaks stay.
QString trimmedSearchText(const QString &text)
{
    // Only ' ' and '\t' count as blank, unlike QString::trimmed. For example, "\t ab \n" becomes
    // "ab \n", because the trailing line break stops the scan from the end.
    qsizetype start = 0;
    qsizetype end = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

// Code-point order: UTF-16 units alone would put characters beyond the first plane
// before U+E000…U+FFFF.
bool codePointsBefore(const QString &a, const QString &b)
{
    // toUcs4 joins each surrogate pair into one code point before the comparison.
    const QList<uint> left = a.toUcs4();
    const QList<uint> right = b.toUcs4();
    return std::lexicographical_compare(left.cbegin(), left.cend(), right.cbegin(), right.cend());
}

} // namespace

// Merges four sources keyed by package, and a later insert replaces an earlier one. The order is
// store apps, then bar apps (taking name and icon from a store row for the same package), then
// unlisted apps only for packages not yet seen, then turned-off apps unless the bar lists them
// installed. stable_sort keeps the QHash's unspecified order among equal keys.
QList<AppsView::Entry> AppsView::entries(const EntrySources &sources)
{
    QHash<QString, Entry> byPackage;
    for (const BarAppStore::StoreApp &app : sources.storeApps) {
        Entry entry;
        entry.package = app.package;
        entry.name = app.name;
        entry.version = app.versionName;
        entry.icon = app.iconURL;
        entry.store = app;
        byPackage.insert(app.package, entry);
    }
    for (const DiveVezSession::AppInfo &app : sources.barApps) {
        // Screensavers and companion packages are never listed as entries.
        if (app.isScreensaver || app.packageName.startsWith(companionPrefix))
            continue;
        const auto earlier = byPackage.constFind(app.packageName);
        const std::optional<BarAppStore::StoreApp> store =
            earlier != byPackage.cend() ? earlier->store : std::optional<BarAppStore::StoreApp>();
        Entry entry;
        entry.package = app.packageName;
        entry.name = store ? store->name : app.appName;
        entry.version = app.versionName;
        // The store's icon wins. The bar's own URL is used only if it parses in strict mode and is
        // absolute, so "icons/a.png" is dropped.
        if (store && store->iconURL) {
            entry.icon = store->iconURL;
        } else if (app.iconUrl) {
            const QUrl url(*app.iconUrl, QUrl::StrictMode);
            if (url.isValid() && !url.isRelative())
                entry.icon = url;
        }
        entry.store = store;
        entry.installed = app;
        entry.off = sources.turnedOffApps.contains(app.packageName);
        byPackage.insert(app.packageName, entry);
    }
    for (auto it = sources.unlistedBarApps.cbegin(); it != sources.unlistedBarApps.cend(); ++it) {
        if (byPackage.contains(it.key()))
            continue;
        Entry entry;
        entry.package = it.key();
        entry.name = it.value();
        entry.unlisted = true;
        byPackage.insert(it.key(), entry);
    }
    // A turned-off package replaces any entry the bar does not list as installed. The replacement
    // drops the unlisted flag but keeps icon and store row. Its name comes from turnedOffName,
    // else the earlier name, else the package itself.
    for (const QString &package : sources.turnedOffApps) {
        const auto earlier = byPackage.constFind(package);
        if (earlier != byPackage.cend() && earlier->installed)
            continue;
        Entry entry;
        entry.package = package;
        const std::optional<QString> remembered = sources.turnedOffName ? sources.turnedOffName(package) : std::nullopt;
        if (remembered)
            entry.name = *remembered;
        else if (earlier != byPackage.cend())
            entry.name = earlier->name;
        else
            entry.name = package;
        if (earlier != byPackage.cend()) {
            entry.icon = earlier->icon;
            entry.store = earlier->store;
        }
        entry.off = true;
        byPackage.insert(package, entry);
    }
    QList<Entry> list = byPackage.values();
    std::stable_sort(list.begin(), list.end(), &AppsView::comesBefore);
    return list;
}

// Installed entries come before everything else, then entries sort by lowercased name in
// code-point order.
bool AppsView::comesBefore(const Entry &a, const Entry &b)
{
    const bool aInstalled = a.installed.has_value();
    const bool bInstalled = b.installed.has_value();
    if (aInstalled != bInstalled)
        return aInstalled;
    return codePointsBefore(a.name.toLower(), b.name.toLower());
}

// A search that is empty or only spaces and tabs matches everything. Otherwise " Mail " matches
// "Gmail" case-insensitively.
bool AppsView::matches(const QString &search, const QString &text)
{
    const QString trimmed = trimmedSearchText(search);
    return trimmed.isEmpty() || text.contains(trimmed, Qt::CaseInsensitive);
}

// Counts only installed entries, even when the store lists an update for that package.
bool AppsView::updateAvailable(const Entry &entry, const QMap<QString, BarAppStore::StoreApp> &marketUpdates)
{
    return entry.installed && marketUpdates.contains(entry.package);
}

bool AppsView::passes(const Entry &entry, LibraryFilter filter, const QString &search,
                      const QMap<QString, BarAppStore::StoreApp> &marketUpdates)
{
    // The search is checked against the name before the filter is applied. A value outside the
    // enum falls through to false.
    if (!matches(search, entry.name))
        return false;
    switch (filter) {
    case LibraryFilter::all:
        return true;
    case LibraryFilter::onBar:
        // Unlisted apps count as on the bar even without installed data.
        return entry.installed || entry.unlisted;
    case LibraryFilter::updates:
        return updateAvailable(entry, marketUpdates);
    }
    return false;
}

// Turned-off, unlisted and system apps are the ones EntryDetail shows with firmware controls.
bool AppsView::isBuiltIn(const Entry &entry)
{
    return entry.off || entry.unlisted || (entry.installed && entry.installed->systemApp);
}

// Companion counterpart of passes: the search runs against the catalogue title, or against the
// page id when the catalogue has no row for it.
bool AppsView::shown(const QString &page, LibraryFilter filter, const QString &search, const Companion &facts)
{
    const PageInfo *row = PageCatalogue::find(page);
    if (!matches(search, row ? row->title : page))
        return false;
    switch (filter) {
    case LibraryFilter::all:
        return true;
    case LibraryFilter::onBar:
        return facts.version.has_value();
    case LibraryFilter::updates:
        return facts.needsUpdate;
    }
    return false;
}

// Returns the list to save, or nullopt when turning on a card that is already present. A new card
// is appended at the end.
std::optional<QStringList> AppsView::cardsWith(const QStringList &cards, const QString &id, bool on)
{
    if (on) {
        if (cards.contains(id))
            return std::nullopt;
        return cards + QStringList{id};
    }
    QStringList kept = cards;
    kept.removeAll(id);
    return kept; // saved even when nothing was removed
}

QString AppsView::blurb(const QString &page)
{
    const PageInfo *info = PageCatalogue::find(page);
    return info ? info->description : QString();
}

QString AppsView::barAppIcon(const QString &page)
{
    const PageInfo *info = PageCatalogue::find(page);
    // The fixed symbol stands in when the catalogue has no row or the row has an empty symbol.
    return info && !info->symbol.isEmpty() ? info->symbol : u"waveform.path.ecg"_symbol;
}

QString AppsView::bundledIconFolder()
{
    // Resolves "<program folder>/../share/quillmor/bar-app-icons", with the ".." removed by
    // cleanPath.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/quillmor/bar-app-icons"));
}

std::optional<QUrl> AppsView::bundledIcon(const QString &name, const QString &folder)
{
    // Page ids only: nothing that could step out of the folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith(QLatin1Char('.')))
        return std::nullopt;
    // An empty folder argument means the bundled folder. A name "clock" resolves to
    // "<folder>/clock.png", and it counts only if that path is an existing regular file.
    const QString path = (folder.isEmpty() ? bundledIconFolder() : folder) + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}
