/*
 * Checks the pure functions of AppsView that turn app lists into library entries and into the text
 * around them. Covered: how the catalogue, bar, unlisted and turned-off lists merge into one entry
 * per package, their order, filtering and search, the built-in group, companion row matching,
 * core-card list edits, blurbs and icons, status tags, and the web page address. Each test builds
 * EntrySources, an Entry or a Companion by hand through PagesFixture helpers, so no widget,
 * session or event loop is involved. Data-driven tests pair a _data method with a body that
 * fetches the same columns by name.
 */
#include "software/pages/AppsView.h"
#include "feeds/PageCatalogue.h"
#include "software/pages/PagesFixture.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns a pointer into the given list for the first entry with that package, or nullptr when
// none matches. The pointer lives only as long as the list, so callers keep the entries in a named
// const local.
const AppsView::Entry *entryOf(const QList<AppsView::Entry> &entries, const QString &package)
{
    for (const AppsView::Entry &entry : entries) {
        if (entry.package == package)
            return &entry;
    }
    return nullptr;
}

// Keeps the list order, so a comparison of the result also checks the order AppsView::entries
// chose.
QStringList namesOf(const QList<AppsView::Entry> &entries)
{
    QStringList names;
    for (const AppsView::Entry &entry : entries)
        names << entry.name;
    return names;
}

} // namespace

class AppsEntriesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Four sources feed one entry per package: catalogue apps, bar apps, unlisted bar apps
    // (package and label) and turned-off packages, with a callback naming turned-off ones.
    void mergesTheFourLists()
    {
        AppsView::EntrySources sources;
        const QUrl storeIcon(QStringLiteral("http://127.0.0.1/store.png"));
        // Only the first catalogue app carries an icon; the others test which source fills a
        // missing one.
        sources.storeApps = {PagesFixture::storeApp("com.ex.both", "Both (catalogue)", 20, "2.0", storeIcon),
                             PagesFixture::storeApp("com.ex.only", "Only listed", 20, "3.0"),
                             PagesFixture::storeApp("com.ex.plain", "Plain", 20, "1.1")};
        DiveVezSession::AppInfo both = PagesFixture::barApp("com.ex.both", "Both (bar)", "1.9");
        both.iconUrl = QStringLiteral("http://127.0.0.1/bar.png");
        DiveVezSession::AppInfo plain = PagesFixture::barApp("com.ex.plain", "Plain bar", "1.0");
        plain.iconUrl = QStringLiteral("http://127.0.0.1/plain.png"); // the catalogue has none
        DiveVezSession::AppInfo own = PagesFixture::barApp("com.ex.own", "Own app", "0.5");
        own.iconUrl = QStringLiteral("http://[::1"); // not an address
        DiveVezSession::AppInfo saver = PagesFixture::barApp("com.ex.saver", "Saver");
        saver.isScreensaver = true;
        sources.barApps = {both, plain, own, saver, PagesFixture::barApp("nl.tavelmoor.quillmor.monitor", "Monitor"),
                           PagesFixture::barApp("com.ex.firm", "Firmware", "7", true)};
        // com.ex.both is also in the catalogue and on the bar, and com.ex.gone is also turned off,
        // so these pairs test which state wins.
        sources.unlistedBarApps = {{"com.ex.both", "Unlisted label"}, {"com.ex.hidden", "Hidden"}, {"com.ex.gone", "Gone"}};
        // The five cover turned off while installed (firm), after being unlisted (gone), with a
        // remembered name, with no name at all, and while only in the catalogue.
        sources.turnedOffApps = {"com.ex.firm", "com.ex.gone", "com.ex.remembered", "com.ex.bare", "com.ex.only"};
        sources.turnedOffName = [](const QString &package) -> std::optional<QString> {
            if (package == QLatin1String("com.ex.remembered"))
                return QStringLiteral("Remembered");
            return std::nullopt;
        };
        const QList<AppsView::Entry> entries = AppsView::entries(sources);

        const AppsView::Entry *merged = entryOf(entries, "com.ex.both");
        QVERIFY(merged);
        // Name and icon come from the catalogue, but the version is the bar's 1.9, not the
        // catalogue's 2.0.
        QCOMPARE(merged->name, QStringLiteral("Both (catalogue)"));
        QCOMPARE(merged->version, QStringLiteral("1.9"));
        QCOMPARE(merged->icon, std::optional<QUrl>(storeIcon));
        // Being installed outweighs the unlisted list: the merged entry is not marked unlisted.
        QVERIFY(merged->store && merged->installed && !merged->unlisted);
        // With no catalogue icon the bar's icon fills in, while the name still comes from the
        // catalogue.
        QCOMPARE(entryOf(entries, "com.ex.plain")->icon, std::optional<QUrl>(QUrl(QStringLiteral("http://127.0.0.1/plain.png"))));
        QCOMPARE(entryOf(entries, "com.ex.plain")->name, QStringLiteral("Plain"));
        QCOMPARE(entryOf(entries, "com.ex.own")->name, QStringLiteral("Own app"));
        // The bar's malformed icon address yields no icon at all rather than an invalid URL.
        QVERIFY(!entryOf(entries, "com.ex.own")->icon);
        // The screensaver and the monitor package on the bar get no entry.
        QVERIFY(!entryOf(entries, "com.ex.saver"));
        QVERIFY(!entryOf(entries, "nl.tavelmoor.quillmor.monitor"));
        // Turned off and installed: stays the installed entry.
        const AppsView::Entry *firm = entryOf(entries, "com.ex.firm");
        QVERIFY(firm->off && firm->installed);
        QCOMPARE(firm->version, QStringLiteral("7"));
        QVERIFY(entryOf(entries, "com.ex.hidden")->unlisted);
        // Unlisted, then turned off: off, not unlisted, named by its earlier entry.
        const AppsView::Entry *gone = entryOf(entries, "com.ex.gone");
        QVERIFY(gone->off && !gone->unlisted);
        QCOMPARE(gone->name, QStringLiteral("Gone"));
        QCOMPARE(entryOf(entries, "com.ex.remembered")->name, QStringLiteral("Remembered"));
        QCOMPARE(entryOf(entries, "com.ex.bare")->name, QStringLiteral("com.ex.bare"));
        // A catalogue app turned off keeps its catalogue entry and loses its version.
        const AppsView::Entry *only = entryOf(entries, "com.ex.only");
        // The catalogue side stays, so the row can still offer an install.
        QVERIFY(only->off && only->store && !only->installed);
        QVERIFY(only->version.isEmpty());
        QCOMPARE(only->name, QStringLiteral("Only listed"));
        // Nine entries: both, only, plain, own, firm, hidden, gone, remembered and bare; saver and
        // the monitor drop out, and com.ex.both appears once although it sits in three lists.
        QCOMPARE(entries.size(), 9);
    }

    // Installed apps come first, then all are ordered by the lower-cased name.
    void installedFirstThenByLowerCasedName()
    {
        AppsView::EntrySources sources;
        sources.storeApps = {PagesFixture::storeApp("p.zeta", "Zeta"), PagesFixture::storeApp("p.alpha", "alpha"), PagesFixture::storeApp("p.beta", "Beta"),
                             PagesFixture::storeApp("p.emoji", QStringLiteral("\U0001F600 smile")), PagesFixture::storeApp("p.private", QStringLiteral("\uE000 private"))};
        sources.barApps = {PagesFixture::barApp("p.zed", "zed"), PagesFixture::barApp("p.able", "Able")};
        // "zed" ends up before "alpha" only because it is installed; lower-casing puts "Able"
        // first and mixes "alpha" and "Beta" by letter. In UTF-16 units the emoji's surrogate
        // would sort before U+E000, so the expected order shows a code-point comparison.
        const QStringList names = namesOf(AppsView::entries(sources));
        // Code-point order: the emoji (beyond the first plane) after U+E000.
        QCOMPARE(names, (QStringList{"Able", "zed", "alpha", "Beta", "Zeta", QStringLiteral("\uE000 private"),
                                     QStringLiteral("\U0001F600 smile")}));
    }

    void filterAndSearch_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("shown");
        // Entries in order: Installed and Updatable (both on the bar), Hidden (unlisted), Listed
        // (catalogue only), Off (turned off).
        QTest::newRow("all") << int(LibraryFilter::all) << "" << QStringList{"Installed", "Updatable", "Hidden", "Listed", "Off"};
        QTest::newRow("spaces only") << int(LibraryFilter::all) << "  \t " << QStringList{"Installed", "Updatable", "Hidden", "Listed", "Off"};
        // Unlisted apps count as on the bar; turned-off and catalogue-only ones do not.
        QTest::newRow("on the bar") << int(LibraryFilter::onBar) << "" << QStringList{"Installed", "Updatable", "Hidden"};
        // p.list also has an update in the map, but it is not installed, so only Updatable passes.
        QTest::newRow("updates") << int(LibraryFilter::updates) << "" << QStringList{"Updatable"};
        // Spaces and tabs around the term are dropped and case is ignored, so " LIST\t" matches
        // "Listed" by its name.
        QTest::newRow("name, any case, trimmed") << int(LibraryFilter::all) << " LIST\t" << QStringList{"Listed"};
        QTest::newRow("package is not searched") << int(LibraryFilter::all) << "p.list" << QStringList{};
        // A trailing newline is not trimmed the way the tab was, so "Listed\n" matches nothing.
        QTest::newRow("a line break is kept") << int(LibraryFilter::all) << "Listed\n" << QStringList{};
    }
    void filterAndSearch()
    {
        QFETCH(int, filter);
        QFETCH(QString, search);
        QFETCH(QStringList, shown);
        AppsView::EntrySources sources;
        sources.storeApps = {PagesFixture::storeApp("p.list", "Listed"), PagesFixture::storeApp("p.upd", "Updatable")};
        // p.upd is on the bar as "x" and in the catalogue as "Updatable"; the shown name proves
        // the catalogue's name wins.
        sources.barApps = {PagesFixture::barApp("p.inst", "Installed"), PagesFixture::barApp("p.upd", "x")};
        sources.unlistedBarApps = {{"p.hidden", "Hidden"}};
        sources.turnedOffApps = {"p.off"};
        sources.turnedOffName = [](const QString &) { return std::optional<QString>(QStringLiteral("Off")); };
        // Updates are keyed by package; passes() consults this map together with the filter.
        const QMap<QString, BarAppStore::StoreApp> updates{{"p.upd", PagesFixture::storeApp("p.upd", "Updatable", 20, "9")},
                                                           {"p.list", PagesFixture::storeApp("p.list", "Listed", 20, "9")}};
        QStringList passing;
        for (const AppsView::Entry &entry : AppsView::entries(sources)) {
            if (AppsView::passes(entry, LibraryFilter(filter), search, updates))
                passing << entry.name;
        }
        QCOMPARE(passing, shown);
    }

    // isBuiltIn holds for an installed system app, a turned-off entry or an unlisted one; a
    // default entry and a plain installed app are not built in.
    void groups()
    {
        AppsView::Entry entry;
        QVERIFY(!AppsView::isBuiltIn(entry));
        entry.installed = PagesFixture::barApp("p", "P");
        QVERIFY(!AppsView::isBuiltIn(entry));
        entry.installed->systemApp = true;
        QVERIFY(AppsView::isBuiltIn(entry));
        AppsView::Entry off;
        off.off = true;
        QVERIFY(AppsView::isBuiltIn(off));
        AppsView::Entry unlisted;
        unlisted.unlisted = true;
        QVERIFY(AppsView::isBuiltIn(unlisted));
    }

    void companionRowsAreFoundByTheirLabel_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("filter");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("needsUpdate");
        QTest::addColumn<bool>("shown");
        // A companion page is matched by its label, not by its id: "train" finds the first page,
        // its own id does not.
        QTest::newRow("strava by its label") << "strava" << "train" << int(LibraryFilter::all) << false << false << true;
        QTest::newRow("strava not by its id") << "strava" << "strava" << int(LibraryFilter::all) << false << false << false;
        // A page id missing from the catalogue has no label, so the search falls back to the id,
        // and "such" matches.
        QTest::newRow("unknown id by itself") << "nosuchpage" << "such" << int(LibraryFilter::all) << false << false << true;
        // The onBar filter needs the companion installed, that is, with a version in its facts.
        QTest::newRow("on bar, not installed") << "monitor" << "" << int(LibraryFilter::onBar) << false << false << false;
        QTest::newRow("on bar, installed") << "monitor" << "" << int(LibraryFilter::onBar) << true << false << true;
        // The updates filter needs both an installed version and needsUpdate.
        QTest::newRow("updates") << "monitor" << "" << int(LibraryFilter::updates) << true << true << true;
        QTest::newRow("updates, current") << "monitor" << "" << int(LibraryFilter::updates) << true << false << false;
    }
    void companionRowsAreFoundByTheirLabel()
    {
        QFETCH(QString, page);
        QFETCH(QString, search);
        QFETCH(int, filter);
        QFETCH(bool, installed);
        QFETCH(bool, needsUpdate);
        QFETCH(bool, shown);
        // Setting a version is what marks the companion as installed; the value 2.5 itself is not
        // checked.
        AppsView::Companion facts;
        if (installed)
            facts.version = QStringLiteral("2.5");
        facts.needsUpdate = needsUpdate;
        QCOMPARE(AppsView::shown(page, LibraryFilter(filter), search, facts), shown);
    }

    void cardSwitch()
    {
        const QStringList cards{"TIME", "APP:a", "WEATHER", "APP:a"};
        // Adding a card that is already there returns nullopt, so the caller writes nothing.
        QCOMPARE(AppsView::cardsWith(cards, "TIME", true), std::nullopt); // nothing written
        // A new card is appended after the existing ones.
        QCOMPARE(AppsView::cardsWith(cards, "APP:b", true), std::optional<QStringList>(cards + QStringList{"APP:b"}));
        // Removal drops every copy: both "APP:a" entries go.
        QCOMPARE(AppsView::cardsWith(cards, "APP:a", false), std::optional<QStringList>(QStringList{"TIME", "WEATHER"}));
        // Removing an absent card still saves.
        QCOMPARE(AppsView::cardsWith(cards, "APP:none", false), std::optional<QStringList>(cards));
    }

    void blurbsSymbolsAndPictures()
    {
        // Blurbs are looked up by exact id: "monitor" has one, "Monitor" and an unknown id get an
        // empty string.
        QVERIFY(AppsView::blurb("monitor").startsWith(QStringLiteral("This computer, live:")));
        QVERIFY(AppsView::blurb("Monitor").isEmpty());
        QVERIFY(AppsView::blurb("nosuchpage").isEmpty());
        QCOMPARE(AppsView::barAppIcon("monitor"), QStringLiteral("waveform.path.ecg"));
        // An unknown page gets the same symbol as monitor instead of an empty one.
        QCOMPARE(AppsView::barAppIcon("nosuchpage"), QStringLiteral("waveform.path.ecg"));
        QCOMPARE(AppsView::barAppIcon("books"), QStringLiteral("book.closed"));
        // Every page the catalogue lists must have a blurb, so adding a page to the catalogue
        // requires one.
        for (const PageInfo &page : PageCatalogue::all())
            QVERIFY2(!AppsView::blurb(page.id).isEmpty(), qPrintable(page.id));

        QTemporaryDir folder;
        QFile png(folder.filePath("weather.png"));
        QVERIFY(png.open(QIODevice::WriteOnly));
        // An empty file is enough; bundledIcon finds "<page>.png" in the given folder and returns
        // it as a local file URL.
        png.close();
        QCOMPARE(AppsView::bundledIcon("weather", folder.path()), std::optional<QUrl>(QUrl::fromLocalFile(png.fileName())));
        QCOMPARE(AppsView::bundledIcon("monitor", folder.path()), std::nullopt);
        // A page id with a path part gets no icon, even though it names an existing file's base
        // name.
        QCOMPARE(AppsView::bundledIcon("../weather", folder.path()), std::nullopt);
        QCOMPARE(AppsView::bundledIcon("monitor"), std::nullopt); // none is shipped
    }

    void companionTags_data()
    {
        QTest::addColumn<bool>("installed");
        QTest::addColumn<bool>("needsUpdate");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        // The update text names 2.6, not the 2.5 set here, so the offered version comes from
        // outside the facts.
        QTest::newRow("update") << true << true << "Update 2.6" << int(StatusKind::update);
        QTest::newRow("not installed") << false << false << "Not installed" << int(StatusKind::info);
        QTest::newRow("current") << true << false << "On the bar" << int(StatusKind::ok);
    }
    void companionTags()
    {
        QFETCH(bool, installed);
        QFETCH(bool, needsUpdate);
        QFETCH(QString, text);
        QFETCH(int, kind);
        AppsView::Companion facts;
        if (installed)
            facts.version = QStringLiteral("2.5");
        facts.needsUpdate = needsUpdate;
        const auto tag = AppsView::companionTag(facts);
        QVERIFY(tag);
        QCOMPARE(tag->text, text);
        QCOMPARE(int(tag->kind), kind);
    }

    void entryTags_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        // Each state maps to one tag; update and stale entries are also installed, so their tags
        // win over "On the bar".
        QTest::newRow("update") << "update" << "Update 2.0" << int(StatusKind::update);
        QTest::newRow("stale") << "stale" << "marketplace lists 20, its file is 19" << int(StatusKind::info);
        QTest::newRow("off") << "off" << "Turned off" << int(StatusKind::info);
        QTest::newRow("unlisted") << "unlisted" << "Built in" << int(StatusKind::info);
        QTest::newRow("system") << "system" << "Built in" << int(StatusKind::info);
        QTest::newRow("installed") << "installed" << "On the bar" << int(StatusKind::ok);
        QTest::newRow("listed only") << "listed" << "Not installed" << int(StatusKind::info);
    }
    void entryTags()
    {
        QFETCH(QString, state);
        QFETCH(QString, text);
        QFETCH(int, kind);
        AppsView::Entry entry;
        entry.package = QStringLiteral("p");
        entry.store = PagesFixture::storeApp("p", "P");
        // Listed-only, off and unlisted entries have no installed app; the system row installs one
        // with systemApp set.
        if (state != QLatin1String("listed") && state != QLatin1String("off") && state != QLatin1String("unlisted"))
            entry.installed = PagesFixture::barApp("p", "P", "1.0", state == QLatin1String("system"));
        entry.off = state == QLatin1String("off");
        entry.unlisted = state == QLatin1String("unlisted");
        // Only the stale row passes a note; entryTag shows it as the tag text unchanged.
        const std::optional<QString> stale =
            state == QLatin1String("stale") ? std::optional<QString>(QStringLiteral("marketplace lists 20, its file is 19")) : std::nullopt;
        const DetailTitle::TagText tag = AppsView::entryTag(entry, state == QLatin1String("update"), stale);
        QCOMPARE(tag.text, text);
        QCOMPARE(int(tag.kind), kind);
    }

    void webPageAddress_data()
    {
        QTest::addColumn<OptionalText>("host");
        QTest::addColumn<qint64>("port");
        QTest::addColumn<OptionalText>("token");
        QTest::addColumn<QString>("address"); // empty: none
        QTest::newRow("plain") << OptionalText("127.0.0.1") << qint64(8080) << OptionalText("abc") << "http://127.0.0.1:8080/?sessionToken=abc";
        // The token is percent-encoded, so &, =, space and # cannot break the query.
        QTest::newRow("token encoded") << OptionalText("127.0.0.1") << qint64(80) << OptionalText("a&b=c #d")
                                       << "http://127.0.0.1:80/?sessionToken=a%26b%3Dc%20%23d";
        // An IPv6 host is put in brackets.
        QTest::newRow("v6 host") << OptionalText("::1") << qint64(9000) << OptionalText("t") << "http://[::1]:9000/?sessionToken=t";
        // Ports outside 1 to 65535 give no address.
        QTest::newRow("port 0") << OptionalText("127.0.0.1") << qint64(0) << OptionalText("t") << "";
        QTest::newRow("port too large") << OptionalText("127.0.0.1") << qint64(65536) << OptionalText("t") << "";
        QTest::newRow("no token") << OptionalText("127.0.0.1") << qint64(8080) << OptionalText() << "";
        QTest::newRow("no host") << OptionalText() << qint64(8080) << OptionalText("t") << "";
        // A host holding a slash gives no address rather than a URL with a path.
        QTest::newRow("host with a path") << OptionalText("localhost/evil") << qint64(8080) << OptionalText("t") << "";
    }
    void webPageAddress()
    {
        QFETCH(OptionalText, host);
        QFETCH(qint64, port);
        QFETCH(OptionalText, token);
        QFETCH(QString, address);
        DiveVezSession::AppInfo app = PagesFixture::barApp("p", "P");
        app.port = port;
        app.sessionToken = token;
        const std::optional<QUrl> url = AppsView::webPage(app, host);
        // FullyEncoded keeps the percent-escapes in the compared text; no URL compares as the
        // empty string.
        QCOMPARE(url ? url->toString(QUrl::FullyEncoded) : QString(), address);
    }
};

QUILLMOR_TEST(AppsEntriesTest)
#include "AppsEntriesTest.moc"
