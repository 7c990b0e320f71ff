/*
 * Tests the snapshot mode: how the role is read from the environment, how the child's environment
 * and sandbox home are built from a user's files with secrets scrubbed, how the demo state and
 * vendor catalogue are seeded, and which pictures a run writes. Helpers in the anonymous namespace
 * build the fixtures: a fake user home, catalogue entries, store apps, and a hash tree of a folder
 * that proves the user's files are left as they were. The tests widen in scope, from single
 * functions, to a whole SnapshotRunner pass in this process against a loopback HTTP stub, to the
 * built program run without a network against a private D-Bus whose secret service counts calls.
 * The in-process runs shorten their waits with a scoped time scale.
 */
#include "app/snapshots/SnapshotRunner.h"
#include "feeds/PageCatalogue.h"
#include "app/snapshots/SnapshotSandbox.h"
#include "app/snapshots/SnapshotSeed.h"
#include "app/snapshots/Snapshots.h"
#include "core/AppSettings.h"
#include "cube/CubeArea.h"
#include "feeds/weather/WeatherArea.h"
#include "hub/BarPages.h"
#include "maintenance/MaintenanceArea.h"
#include "publishing/PagePublisher.h"
#include "software/BarAppPage.h"
#include "software/SoftwareArea.h"
#include "support/AppModelFixture.h"
#include "support/LoopbackHttpStub.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TreePaths.h"
#include "support/ViewTestLook.h"

#include <QCryptographicHash>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QStandardPaths>
#include <QSysInfo>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// Lets StoreApp values, and lists of them, be carried in QTest data columns such as the catalogue
// rows below.
Q_DECLARE_METATYPE(BarAppStore::StoreApp)

namespace {
// Gives an empty object both when the file can't be opened and when its bytes are not a JSON
// object, so callers reading a missing key get an undefined value rather than a crash.
QJsonObject readSnapshotJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void writeFixtureFile(const QString &path, const QByteArray &bytes)
{
    // Creates every missing parent first, so nested fixture paths such as "endpoints/SN1.json" can
    // be written in one call.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every file under `root` with a hash of its bytes (links by their target).
QMap<QString, QByteArray> treeOf(const QString &root)
{
    // Keys are paths relative to the root, so trees taken before and after a run compare equal
    // only if no entry was added, removed or changed.
    QMap<QString, QByteArray> tree;
    // Hidden and system entries are included so dot folders like ".config" and ".local" are
    // covered; without the FollowSymlinks flag the iterator does not descend through links.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Directories record the word "dir"; a file that can't be opened keeps this value too
        // rather than a hash.
        QByteArray content = "dir";
        if (info.isSymLink()) {
            // A link is recorded by its target text alone, so retargeting it shows as a change
            // while its target's contents are not read through it.
            content = "link:" + info.symLinkTarget().toUtf8();
        } else if (info.isFile()) {
            QFile file(info.filePath());
            if (file.open(QIODevice::ReadOnly))
                content = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        }
        tree.insert(QDir(root).relativeFilePath(info.filePath()), content);
    }
    return tree;
}

// A user's home as the mode finds it: settings with secrets, a bars file with networks,
// the module caches and a few other files, and defaults with a vendor host override.
struct FixtureHome {
    // Owns the whole tree; every path below derives from it, and the tree is removed when the
    // fixture goes out of scope.
    QTemporaryDir dir;
    QString home() const { return dir.path() + QStringLiteral("/home"); }
    QString app() const { return home() + QStringLiteral("/.local/share/KavriWorkspaceMac"); }
    QString config() const { return home() + QStringLiteral("/.config/tavelmoor/KavriWorkspaceMac.conf"); }

    FixtureHome()
    {
        // Secret-like keys carry values the scrubbing must replace, while the count and the
        // location fields check what is kept or rewritten.
        writeFixtureFile(app() + QStringLiteral("/settings.json"), R"({"githubToken":"ghp_secret","JiraAPIKey":"k-123",
            "linearKey":"","stravaPassCount":3,"city":"Utrecht","locationMode":"auto","units":"metric"})");
        // The hotspot and saved-network fields are the ones the sandbox is expected to drop;
        // serialNo, name, lastIp and certSHA256 are expected to survive.
        writeFixtureFile(app() + QStringLiteral("/divevezs.json"), R"({"version":2,"diveVezs":[{"serialNo":"SN1","name":"Kitchen",
            "lastIp":"127.0.0.1","certSHA256":"AB","hotspotSSID":"bar-net","hotspotPassword":"pw","savedNetworks":{"a":"b"},
            "savedSSIDs":["a"]}]})");
        writeFixtureFile(app() + QStringLiteral("/endpoints/SN1.json"), R"({"modules":[]})");
        writeFixtureFile(app() + QStringLiteral("/haven.json"), "{}");
        // A file outside the copied set, expected to be missing from the sandbox.
        writeFixtureFile(app() + QStringLiteral("/wire.log"), "not copied\n");
        // Only vendorCatalogueBase is expected to reach the sandbox copy; settingsTab checks that
        // other keys are left behind.
        QSettings defaults(config(), QSettings::IniFormat);
        defaults.setValue(QStringLiteral("vendorCatalogueBase"), QStringLiteral("https://catalogue.example"));
        defaults.setValue(QStringLiteral("settingsTab"), QStringLiteral("privacy"));
        // Flushes to disk now, since the sandbox and the child program read the file rather than
        // this object.
        defaults.sync();
    }
};

// The Secret Service on a private bus, counting every call that reaches it.
class RecordingSecrets : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Secret.Service")
public:
    // Stays zero unless a client reaches one of the exported slots; quickRunOfTheProgram requires
    // that.
    int calls = 0;
public Q_SLOTS:
    // Both slots only count; their empty answers are never meant to be used, since the test needs
    // no call to arrive.
    QString OpenSession(const QString &, const QDBusVariant &) { ++calls; return {}; }
    void SearchItems(const QVariantMap &) { ++calls; }
};

// Builds a store entry whose name is the package in capitals and whose version name is "v" plus
// the code, e.g. ("a", 5) gives name "A", versionName "v5".
BarAppStore::StoreApp storeApp(const char *package, qint64 code)
{
    BarAppStore::StoreApp app;
    app.package = QString::fromLatin1(package);
    app.name = app.package.toUpper();
    app.versionCode = code;
    app.versionName = QStringLiteral("v%1").arg(code);
    return app;
}

// "a:4 b:7 | a app, b saver": the installed codes, then the bar's apps and their kind.
QString describeCatalogueOnBar(const SnapshotSeed::CatalogueOnBar &bar)
{
    // Each entry becomes "package:code", with "?" appended when the app is not marked installed.
    QStringList codes;
    for (auto it = bar.appStatus.cbegin(); it != bar.appStatus.cend(); ++it)
        codes << it.key() + QLatin1Char(':') + QString::number(it->versionCode) + (it->installed ? "" : "?");
    QStringList apps;
    for (const DiveVezSession::AppInfo &app : bar.barApps) {
        // Only the two clean pairings get a name: screensaver without profile is "saver", profile
        // without screensaver is "app"; both flags set or neither gives "odd".
        const QString kind = app.isScreensaver && !app.allowProfile ? "saver" : !app.isScreensaver && app.allowProfile ? "app" : "odd";
        apps << app.packageName + QLatin1Char(' ') + kind;
    }
    // With nothing on either side the result is just the separator, " | ", as the empty-catalogue
    // row expects.
    return codes.join(QLatin1Char(' ')) + QStringLiteral(" | ") + apps.join(QStringLiteral(", "));
}

// A catalogue entry as the vendor's service sends it.
QJsonObject catalogueEntry(const char *package, const char *name, qint64 code)
{
    // Uses the vendor's field names; versionName is "1." plus the code, e.g. code 12 gives "1.12".
    return {{"application", package}, {"appName", name}, {"versionCode", code}, {"versionName", QStringLiteral("1.%1").arg(code)}};
}

QString appBinary()
{
    return TreePaths::appProgram();
}
} // namespace

class SnapshotsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Sets the shared look once before any test draws, so pictures and palettes come out the same
    // on every machine.
    void initTestCase() { ViewTestLook::apply(); }

    void roleFromTheEnvironment_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<int>("role");
        // Each row is "NAME=value" pairs for the environment and the role the code must pick from
        // them.
        QTest::newRow("unset") << QStringList() << int(Snapshots::Role::off);
        // A variable set to an empty value counts as unset, so the app starts normally.
        QTest::newRow("empty starts normally") << QStringList{"QUILLMOR_SNAPSHOTS="} << int(Snapshots::Role::off);
        QTest::newRow("parent") << QStringList{"QUILLMOR_SNAPSHOTS=/tmp/out"} << int(Snapshots::Role::parent);
        // The home marker makes a child even with an empty value; its presence alone decides.
        QTest::newRow("child") << QStringList{"QUILLMOR_SNAPSHOTS=/tmp/out", "QUILLMOR_SNAPSHOT_HOME="} << int(Snapshots::Role::child);
    }

    void roleFromTheEnvironment()
    {
        QFETCH(QStringList, variables);
        QFETCH(int, role);
        QProcessEnvironment env;
        // Splits at the first '=' only: the name is before it and everything after it, further '='
        // included, is the value.
        for (const QString &variable : variables)
            env.insert(variable.section(QLatin1Char('='), 0, 0), variable.section(QLatin1Char('='), 1));
        QCOMPARE(int(Snapshots::role(env)), role);
    }

    void childEnvironment_data()
    {
        QTest::addColumn<QString>("name");
        // A dash stands for a variable the child must not have at all.
        QTest::addColumn<QString>("value"); // "-" for absent
        const QString h = QStringLiteral("/out/.home");
        QTest::newRow("HOME") << "HOME" << h;
        QTest::newRow("config") << "XDG_CONFIG_HOME" << h + "/.config";
        QTest::newRow("data") << "XDG_DATA_HOME" << h + "/.local/share";
        QTest::newRow("cache") << "XDG_CACHE_HOME" << h + "/.cache";
        QTest::newRow("state") << "XDG_STATE_HOME" << h + "/.local/state";
        QTest::newRow("runtime") << "XDG_RUNTIME_DIR" << h + "/.runtime";
        // Worked example from the parent's list: the entry under /home/user, the empty entry and
        // /home/user itself go, "/usr/local/share" and "/usr/share" stay in order, and
        // "/home/usera/x" stays because it is not inside the home folder even though its text
        // starts the same.
        QTest::newRow("data dirs lose the home's") << "XDG_DATA_DIRS" << "/usr/local/share:/usr/share:/home/usera/x";
        // The parent's only config dir lies in the home, so the variable is dropped rather than
        // left empty.
        QTest::newRow("config dirs all the home's") << "XDG_CONFIG_DIRS" << "-";
        // The bus address points at a socket path inside the sandbox runtime folder that nothing
        // creates, so the child can't reach the user's session bus.
        QTest::newRow("no session bus") << "DBUS_SESSION_BUS_ADDRESS" << "unix:path=" + h + "/.runtime/no-bus";
        QTest::newRow("file secrets") << "QUILLMOR_FILE_SECRETS" << "1";
        QTest::newRow("no display") << "QT_QPA_PLATFORM" << "offscreen";
        QTest::newRow("child mark") << "QUILLMOR_SNAPSHOT_HOME" << h;
        QTest::newRow("others kept") << "LANG" << "C.UTF-8";
    }

    void childEnvironment()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QProcessEnvironment parent;
        parent.insert(QStringLiteral("HOME"), QStringLiteral("/home/user"));
        parent.insert(QStringLiteral("XDG_DATA_DIRS"),
                      QStringLiteral("/home/user/.local/share/flatpak/exports/share:/usr/local/share::/usr/share:/home/user:/home/usera/x"));
        parent.insert(QStringLiteral("XDG_CONFIG_DIRS"), QStringLiteral("/home/user/.config/kdedefaults"));
        parent.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/run/user/1000/bus"));
        parent.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        parent.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        // The last argument is the user's real home, whose entries are filtered out of the search
        // paths; the third is the sandbox home every XDG path is built under.
        const QProcessEnvironment child = SnapshotSandbox::childEnvironment(parent, QStringLiteral("/out/.home"), QStringLiteral("/home/user"));
        if (value == QStringLiteral("-"))
            QVERIFY(!child.contains(name));
        else
            QCOMPARE(child.value(name), value);
    }

    void settingsAreScrubbed()
    {
        // Covers each kind of value once: secret-looking strings, an empty one, a number, a null
        // and ordinary fields.
        const QJsonObject scrubbed = SnapshotSandbox::scrubbedSettings(QJsonObject{
            {"githubToken", "ghp_x"}, {"JIRAAPIKEY", "k"}, {"linearKey", ""}, {"passCount", 3}, {"clientSecret", QJsonValue()},
            {"city", "Utrecht"}, {"locationMode", "auto"}});
        QCOMPARE(scrubbed.value("githubToken").toString(), SnapshotSandbox::placeholder);
        // The key is written in capitals here, so the match on secret names does not depend on
        // case.
        QCOMPARE(scrubbed.value("JIRAAPIKEY").toString(), SnapshotSandbox::placeholder);
        // An empty secret stays empty rather than being filled with the placeholder.
        QCOMPARE(scrubbed.value("linearKey").toString(), QString());
        QCOMPARE(scrubbed.value("passCount").toInt(), 3);
        // A null value stays null even under a secret-like name; only non-empty strings are
        // replaced.
        QVERIFY(scrubbed.value("clientSecret").isNull());
        QCOMPARE(scrubbed.value("city").toString(), QStringLiteral("Utrecht"));
        // Location is forced to manual with fixed coordinates, so the sandbox never looks up where
        // the user is.
        QCOMPARE(scrubbed.value("locationMode").toString(), QStringLiteral("manual"));
        QCOMPARE(scrubbed.value("manualCity").toString(), QStringLiteral("Amsterdam"));
        QCOMPARE(scrubbed.value("manualLat").toString(), QStringLiteral("52.3676"));
        QCOMPARE(scrubbed.value("manualLon").toString(), QStringLiteral("4.9041"));
    }

    void barsAreReduced()
    {
        // No "diveVezs" key gives no result at all, and neither does a list holding something
        // other than objects.
        QVERIFY(!SnapshotSandbox::reducedBars(QJsonObject{{"bars", QJsonArray()}}));
        QVERIFY(!SnapshotSandbox::reducedBars(QJsonObject{{"diveVezs", QJsonArray{1}}}));
        const auto reduced = SnapshotSandbox::reducedBars(QJsonObject{
            {"version", 2},
            {"diveVezs", QJsonArray{QJsonObject{{"serialNo", "SN1"}, {"name", "K"}, {"hotspotSSID", "n"}, {"hotspotPassword", "p"},
                                                {"savedNetworks", QJsonObject()}, {"savedSSIDs", QJsonArray()}}}}});
        QVERIFY(reduced);
        QCOMPARE(reduced->value("version").toInt(), 2);
        // Only serialNo and name remain of this entry; the hotspot credentials and saved networks
        // are dropped.
        QCOMPARE(reduced->value("diveVezs").toArray().first().toObject(), (QJsonObject{{"serialNo", "SN1"}, {"name", "K"}}));
    }

    void sandboxFromAFixtureHome()
    {
        FixtureHome user;
        QSettings defaults(user.config(), QSettings::IniFormat);
        const QMap<QString, QByteArray> before = treeOf(user.home());
        QTemporaryDir out;

        // A ".home" that is a link to the user's home is removed itself, never followed.
        QVERIFY(QFile::link(user.home(), out.path() + QStringLiteral("/.home")));
        const QString home = SnapshotSandbox::prepare(out.path(), {user.app(), &defaults});
        // The user's tree must hash the same after prepare, proving nothing was written to or
        // deleted from it.
        QCOMPARE(treeOf(user.home()), before);
        QVERIFY(!QFileInfo(home).isSymLink());

        const QString app = home + QStringLiteral("/") + SnapshotSandbox::appFolder;
        QCOMPARE(readSnapshotJson(app + "/settings.json").value("githubToken").toString(), SnapshotSandbox::placeholder);
        QCOMPARE(readSnapshotJson(app + "/settings.json").value("stravaPassCount").toInt(), 3);
        QCOMPARE(readSnapshotJson(app + "/divevezs.json").value("diveVezs").toArray().first().toObject().keys(),
                 (QStringList{"certSHA256", "lastIp", "name", "serialNo"}));
        QVERIFY(QFile::exists(app + "/endpoints/SN1.json"));
        QVERIFY(QFile::exists(app + "/haven.json"));
        QVERIFY(!QFile::exists(app + "/wire.log"));
        QFile contacts(app + "/contacts.json");
        QVERIFY(contacts.open(QIODevice::ReadOnly));
        // A contacts file the user never had is created, holding three entries.
        QCOMPARE(QJsonDocument::fromJson(contacts.readAll()).array().size(), 3);
        QSettings copied(home + "/.config/tavelmoor/KavriWorkspaceMac.conf", QSettings::IniFormat);
        QCOMPARE(copied.allKeys(), QStringList{"vendorCatalogueBase"});
        // The runtime folder must be private to the owner, mode 0700.
        QCOMPARE(Fixture::mode(home + "/.runtime"), 0700);

        // A malformed settings file, a bars file without "diveVezs": left out. A ".home" file
        // is replaced.
        writeFixtureFile(user.app() + "/settings.json", "{not json");
        writeFixtureFile(user.app() + "/divevezs.json", R"({"bars":[]})");
        // Clears the sandbox so the second prepare starts from scratch with a plain file in the
        // ".home" spot.
        QDir(home).removeRecursively();
        writeFixtureFile(out.path() + "/.home", "a file");
        const QString again = SnapshotSandbox::prepare(out.path(), {user.app(), &defaults});
        // prepare must hand back a directory even where a plain file stood.
        QVERIFY(QFileInfo(again).isDir());
        // Files that fail to parse or lack the expected list are left out of the sandbox entirely
        // rather than copied as they were.
        QVERIFY(!QFile::exists(again + "/" + SnapshotSandbox::appFolder + "/settings.json"));
        QVERIFY(!QFile::exists(again + "/" + SnapshotSandbox::appFolder + "/divevezs.json"));
    }

    void pageListFollowsTheModules()
    {
        QStringList slugs;
        for (const SnapshotRunner::Page &page : SnapshotRunner::pageList({}))
            slugs << page.slug;
        // With no modules attached the base seven pages appear in this fixed order.
        QCOMPARE(slugs, (QStringList{"overview", "divevez", "barsystem", "apps", "cubecards", "screensavers", "logs"}));
        AttachedModule cube;
        cube.type = QStringLiteral("VIVO_CUBE");
        AttachedModule knob;
        knob.type = QStringLiteral("DOT_KEY");
        AttachedModule sense;
        sense.type = QStringLiteral("SENSE_CUBE");
        // Three attached modules of these types bring the list to ten, three beyond the base
        // seven.
        QCOMPARE(SnapshotRunner::pageList({cube, knob, sense}).size(), 10);
    }

    void blankImages()
    {
        QImage black(40, 40, QImage::Format_ARGB32);
        black.fill(Qt::transparent);
        QVERIFY(SnapshotRunner::isBlank(black));
        // A null image counts as blank, so a failed capture is never taken for a drawn picture.
        QVERIFY(SnapshotRunner::isBlank(QImage()));
        QImage drawn = black;
        drawn.fill(Qt::white);
        QVERIFY(!SnapshotRunner::isBlank(drawn));
        // The argument true selects the dark palette here.
        const QPalette dark = SnapshotRunner::passPalette(true);
        // Inactive and active colours match, so a window that loses focus during capture doesn't
        // change its look.
        QCOMPARE(dark.color(QPalette::Inactive, QPalette::Window), dark.color(QPalette::Active, QPalette::Window));
        // Disabled button text stays distinct, so disabled controls still read as disabled in the
        // pictures.
        QVERIFY(dark.color(QPalette::Disabled, QPalette::ButtonText) != dark.color(QPalette::Active, QPalette::ButtonText));
    }

    void seedSetsTheDemoState()
    {
        AppModelFixture app;
        AppModel &model = app.makeModel();
        QTemporaryDir folder;
        AppSettings settings(SettingsSecrets::fromStore(*app.store), folder.path());
        // Fills the model and settings with the demo state that every snapshot draws.
        SnapshotSeed::seed(model, settings);
        QCOMPARE(model.log().size(), 6);
        // The log's first entry is the last seed message, and the status line shows that same
        // message.
        QCOMPARE(model.log().first().text, SnapshotSeed::messages().last());
        QCOMPARE(model.statusLine(), SnapshotSeed::messages().last());
        QCOMPARE(model.maintenance().adbStatus().adbPath, std::optional<QString>(QStringLiteral("/usr/bin/adb")));
        QCOMPARE(model.link(), DiveVezLink::State::connected());
        QCOMPARE(model.pushCount(), 1842);
        QVERIFY(model.lastPushAt() && model.lastVolumePushAt() && *model.lastPushAt() > *model.lastVolumePushAt());

        // What the areas show of the demo bar.
        QCOMPARE(model.publisher().divevezPages().size(), 2);
        QCOMPARE(model.publisher().currentPageId(), std::optional<QString>(QStringLiteral("quillmor.page")));
        QStringList titles;
        for (Theme card : settings.vivoCards())
            titles << settings.cardTitle(card);
        QCOMPARE(model.cube().vivoLayerNames(), titles);
        // The second layer (index 1) shows when there are cards; with no cards nothing is showing.
        QCOMPARE(model.cube().vivoLayerShowing(), titles.isEmpty() ? std::optional<int>() : std::optional<int>(1));
        QVERIFY(model.cube().nowPlaying().isPlaying && model.cube().nowPlaying().hasTrack);
        QVERIFY(model.weather().lastWeather());
        QCOMPARE(model.weather().lastWeather()->sky, OpenMeteo::Sky(OpenMeteo::Sky::partlyCloudy));
        QCOMPARE(model.barPages().barDataURL(), std::optional<QString>(QString::fromLatin1(SnapshotSeed::demoDataURL)));
        QCOMPARE(model.software().screensaver()->packageName, std::optional<QString>("com.dideroro.screensaver.clock"));
        // The companion apps but two, then the vendor's six; the tide app one version behind.
        const QList<DiveVezSession::AppInfo> apps = model.software().barApps();
        // Worked count: every catalogue page but two, plus the vendor's six; with, say, ten pages
        // that is 10 - 2 + 6 = 14 apps.
        QCOMPARE(apps.size(), PageCatalogue::all().size() - 2 + 6);
        QVERIFY(std::none_of(apps.cbegin(), apps.cend(), [](const DiveVezSession::AppInfo &app) {
            return app.packageName == BarAppPage::packageOf("teletekst") || app.packageName == BarAppPage::packageOf("verse");
        }));
        const auto tide = std::find_if(apps.cbegin(), apps.cend(),
                                       [](const DiveVezSession::AppInfo &app) { return app.packageName == BarAppPage::packageOf("tide"); });
        QVERIFY(tide != apps.cend());
        // The installed tide app is one version behind the catalogue, which makes an update show
        // in the pictures.
        QCOMPARE(tide->versionName, QStringLiteral("2.2"));
        QCOMPARE(apps.last().appName, QStringLiteral("Flip Clock"));
        // The list ends with a screensaver, so the seeded apps list both kinds.
        QVERIFY(apps.last().isScreensaver && !apps.last().allowProfile);

        const QList<DoctorItem> items = SnapshotSeed::doctorItems(model, settings);
        QCOMPARE(items.size(), 13);
        // The last doctor item names the running system, so this check follows the host rather
        // than a fixed text.
        QCOMPARE(items.last().detail, QStringLiteral("Quillmor dev · ") + QSysInfo::prettyProductName());
    }

    void catalogueOnTheBar_data()
    {
        using Apps = QList<BarAppStore::StoreApp>;
        QTest::addColumn<Apps>("apps");
        QTest::addColumn<Apps>("screensavers");
        QTest::addColumn<QStringList>("alreadyOnBar");
        QTest::addColumn<QString>("expected");
        // Worked example: only the first two of each list go on the bar; the first app, code 5,
        // shows installed at 4, while b keeps 7 and both screensavers keep theirs; c and u are
        // left out.
        QTest::newRow("first two of each, the first app behind")
            << Apps{storeApp("a", 5), storeApp("b", 7), storeApp("c", 9)} << Apps{storeApp("s", 3), storeApp("t", 4), storeApp("u", 2)}
            << QStringList() << "a:4 b:7 s:3 t:4 | a app, b app, s saver, t saver";
        // The first app at code 1 would drop to 0 but is held at 1; a screensaver at code 0 is
        // also raised to 1.
        QTest::newRow("codes never below 1")
            << Apps{storeApp("a", 1)} << Apps{storeApp("s", 0)} << QStringList() << "a:1 s:1 | a app, s saver";
        // The bar's own entry, flagged neither screensaver nor profile, is kept as it stands and
        // so reads "odd"; the catalogue does not add a second one.
        QTest::newRow("an app the bar lists already is not listed twice")
            << Apps{storeApp("a", 5)} << Apps() << QStringList{"a"} << "a:4 | a odd";
        QTest::newRow("screensavers alone: none is behind")
            << Apps() << Apps{storeApp("s", 3)} << QStringList() << "s:3 | s saver";
        // The same package in both lists but as another entry: an app, and behind.
        QTest::newRow("whole entries decide the kind")
            << Apps{storeApp("a", 5)} << Apps{storeApp("a", 6)} << QStringList() << "a:5 | a app";
        // Nothing in either list gives an empty status and an empty bar.
        QTest::newRow("empty catalogue") << Apps() << Apps() << QStringList() << " | ";
    }

    void catalogueOnTheBar()
    {
        QFETCH(QList<BarAppStore::StoreApp>, apps);
        QFETCH(QList<BarAppStore::StoreApp>, screensavers);
        QFETCH(QStringList, alreadyOnBar);
        QFETCH(QString, expected);
        QList<DiveVezSession::AppInfo> bar;
        for (const QString &package : alreadyOnBar)
            bar << DiveVezSession::AppInfo{package, package, QStringLiteral("0"), false, false, false, {}, {}, {}};
        QCOMPARE(describeCatalogueOnBar(SnapshotSeed::catalogueOnBar(apps, screensavers, {}, bar)), expected);
    }

    void catalogueFetch_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<int>("apps");
        // The column holds how many store apps the model must have once the wait ends.
        QTest::newRow("answered") << "answered" << 1;
        QTest::newRow("refused") << "refused" << 0;
        QTest::newRow("silent until the request gives up") << "silent" << 0;
    }

    // Whatever the service does, the wait ends, and an answer that comes after it changes nothing.
    void catalogueFetch()
    {
        QFETCH(QString, service);
        QFETCH(int, apps);
        // Shortens the runner's waits, so the silent row's give-up comes well within the 20 s
        // limit.
        ScopedTimeScale fast(0.05);
        LoopbackHttpStub catalogue;
        VendorHosts hosts;
        // The refused row points at a port with no listener, so the connection fails at once
        // instead of hanging.
        const QString base = service == "refused" ? QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort())
                                                  : catalogue.url(QString()).toString();
        QVERIFY(hosts.set(VendorHosts::Host::catalogueBase, base));
        const QString appsPath = hosts.catalogue(BarAppStore::appsType).url->path();
        LoopbackHttpStub::Answer answer = LoopbackHttpStub::json(
            QJsonDocument(QJsonObject{{"data", QJsonArray{catalogueEntry("com.vendor.notes", "Notes", 12)}}}).toJson());
        // A held answer is kept back until release, which models a service that never replies.
        answer.hold = service == "silent";
        catalogue.route(appsPath, answer);
        catalogue.route(hosts.catalogue(BarAppStore::screensaversType).url->path(), LoopbackHttpStub::json(R"({"data":[]})"));
        AppModelFixture app;
        app.overrides.software.hosts = hosts;
        AppModel &model = app.makeModel();
        QTemporaryDir folder;
        AppSettings settings(SettingsSecrets::fromStore(*app.store), folder.path());
        // Held in a unique pointer so the silent row can destroy the runner while its request is
        // still pending.
        auto runner = std::make_unique<SnapshotRunner>(SnapshotRunner::Options{folder.path(), false}, model, settings);
        bool done = false;
        // Captures by reference; done is set only after fetchCatalogue finishes, whatever the
        // service did.
        auto fetch = [&]() -> QCoro::Task<> {
            co_await runner->fetchCatalogue();
            done = true;
        };
        fetch();
        // Polls while running the event loop, which the coroutine needs in order to progress.
        QTRY_VERIFY_WITH_TIMEOUT(done, 20000);
        QCOMPARE(model.software().storeApps().size(), apps);
        if (service == "silent") {
            // Destroys the runner first, then lets the held answer go, so the late reply arrives
            // with nobody waiting for it.
            runner.reset();
            catalogue.release(appsPath);
            // Gives the released reply time to reach this process before checking that the store
            // stayed empty.
            QTest::qWait(50);
            QVERIFY(model.software().storeApps().isEmpty());
        }
    }

    // The whole run in this process, its waits compressed: every picture it names is there
    // and drawn.
    void fullPassInProcess()
    {
        // Compressed, yet with time for the loopback catalogue inside the 20 s wait.
        ScopedTimeScale fast(0.05);
        LoopbackHttpStub catalogue;
        VendorHosts hosts;
        // Every catalogue request of this run goes to the loopback stub instead of the vendor's
        // service.
        QVERIFY(hosts.set(VendorHosts::Host::catalogueBase, catalogue.url(QString()).toString()));
        const QString appsPath = hosts.catalogue(BarAppStore::appsType).url->path();
        const QString screensaversPath = hosts.catalogue(BarAppStore::screensaversType).url->path();
        catalogue.route(appsPath, LoopbackHttpStub::json(QJsonDocument(QJsonObject{{"data", QJsonArray{
            catalogueEntry("com.vendor.notes", "Notes", 12), catalogueEntry("com.vendor.timer", "Timer", 3)}}}).toJson()));
        catalogue.route(screensaversPath, LoopbackHttpStub::json(QJsonDocument(QJsonObject{{"data", QJsonArray{
            catalogueEntry("com.vendor.waves", "Waves", 4)}}}).toJson()));
        AppModelFixture app;
        app.overrides.software.hosts = hosts;
        AppModel &model = app.makeModel();
        QTemporaryDir folder;
        // Settings live in their own subfolder of the temporary dir, apart from anything else
        // written there.
        AppSettings settings(SettingsSecrets::fromStore(*app.store), folder.path() + QStringLiteral("/settings"));
        QTemporaryDir out;
        // The second option is false, as in catalogueFetch; which mode it turns off is not checked
        // here.
        SnapshotRunner runner({out.path(), false}, model, settings);
        int status = -1;
        bool done = false;
        auto run = [&]() -> QCoro::Task<> {
            // A status of 0 means the run succeeded; -1 stays if the task never finishes.
            status = co_await runner.run();
            done = true;
        };
        run();
        QTRY_VERIFY_WITH_TIMEOUT(done, 120000);
        QCOMPARE(status, 0);
        // Each catalogue path is asked exactly once in the whole run, both looks together.
        QCOMPARE(catalogue.requests(appsPath), 1);
        QCOMPARE(catalogue.requests(screensaversPath), 1);
        QCOMPARE(model.software().storeApps().size(), 2);
        // The vendor's notes app at code 12 is shown installed one version behind, at 11, as the
        // catalogue tests describe.
        QCOMPARE(model.software().appStatus().value("com.vendor.notes").versionCode, 11);
        QStringList expected;
        // Builds the file list in the exact order the runner must report it, all light pictures
        // before any dark ones.
        for (const QString &look : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QStringList slugs{"overview", "divevez", "barsystem", "apps", "cubecards", "screensavers", "logs"};
            for (int n = 0; n < slugs.size(); ++n)
                expected << QStringLiteral("%1-%2-%3.png").arg(n + 1, 2, 10, QLatin1Char('0')).arg(slugs.at(n), look);
            expected << "20-divevez-with-activity-" + look + ".png";
            // Without modules: no full pictures of the cube's or the controls' pages.
            expected << "21-apps-narrow-" + look + ".png";
            for (const char *slug : {"overview", "divevez", "barsystem"})
                expected << QStringLiteral("30-") + QLatin1String(slug) + "-full-" + look + ".png";
            for (const char *name : {"claude", "weather", "training", "whisky-portfolio", "schiphol", "haven", "teletekst"})
                expected << QStringLiteral("40-apps-") + QLatin1String(name) + "-" + look + ".png";
            expected << "40-apps-marketplace-" + look + ".png";
            for (const char *card : {"date", "claude", "crypto"})
                expected << QStringLiteral("40-cubecards-") + QLatin1String(card) + "-" + look + ".png";
            for (const char *tab : {"general", "location", "bars", "debugBridge", "privacy"})
                expected << QStringLiteral("60-settings-") + QLatin1String(tab) + "-" + look + ".png";
            for (const char *topic : {"connecting", "debugBridge", "onTheBar"})
                expected << QStringLiteral("70-help-") + QLatin1String(topic) + "-" + look + ".png";
            expected << "80-people-" + look + ".png" << "50-connect-sheet-" + look + ".png";
        }
        // Compares the runner's own record, so an extra, missing or reordered picture fails here
        // before the files are opened.
        QCOMPARE(runner.written(), expected);
        for (const QString &file : expected) {
            const QImage image(out.path() + QLatin1Char('/') + file);
            // Each name must load as a non-blank image; the file name is printed when one doesn't.
            QVERIFY2(!image.isNull() && !SnapshotRunner::isBlank(image), qPrintable(file));
        }
        // The narrow and full-height pictures have their own sizes; the window gets its size back.
        QCOMPARE(QImage(out.path() + "/21-apps-narrow-light.png").width(), 760);
        QCOMPARE(QImage(out.path() + "/30-overview-full-dark.png").height(), 2200);
        // An ordinary picture back at 1280 by 820 shows the window returned to its size after the
        // narrow and full-height captures.
        QCOMPARE(QImage(out.path() + "/40-apps-claude-light.png").size(), QSize(1280, 820));
    }

    // The built program, QUICK, without a network and with its home in a fixture tree: the
    // pictures, the summary, the user's tree untouched and the keyring never asked.
    void quickRunOfTheProgram()
    {
        // Making a network namespace with unshare -n needs root here; the test is skipped
        // otherwise.
        if (::geteuid() != 0)
            QSKIP("needs root for unshare -n");
        if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
            QSKIP("unshare is missing");
        PrivateBus bus;
        // Without a private bus the keyring check can't be made, so the reason is reported and the
        // test skipped.
        if (!bus.isRunning())
            QSKIP(qPrintable(bus.why()));
        RecordingSecrets secrets;
        QDBusConnection service = bus.connect(QStringLiteral("secrets"));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.secrets")));
        // Exports both counting slots at the standard secrets path, so any keyring call from the
        // program lands in this object.
        QVERIFY(service.registerObject(QStringLiteral("/org/freedesktop/secrets"), &secrets, QDBusConnection::ExportAllSlots));

        FixtureHome user;
        const QMap<QString, QByteArray> before = treeOf(user.home());
        QTemporaryDir out;
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), user.home());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), user.home() + QStringLiteral("/.config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), user.home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // Setting only the output folder makes the program start as the parent, per the role rows
        // above.
        env.insert(QStringLiteral("QUILLMOR_SNAPSHOTS"), out.path());
        env.insert(QStringLiteral("QUILLMOR_SNAPSHOT_QUICK"), QStringLiteral("1"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the parent needs none; the child sets its own
        // Removes any inherited child marker, which would otherwise make the program run as a
        // child directly.
        env.remove(QStringLiteral("QUILLMOR_SNAPSHOT_HOME"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("sh"), QStringLiteral("-c"),
                                                  QStringLiteral("ip link set lo up; exec \"$0\""), appBinary()});
        QVERIFY(program.waitForStarted());
        // Quick mode still launches a child, so the wait allows up to three minutes.
        QTRY_VERIFY_WITH_TIMEOUT(program.state() == QProcess::NotRunning, 180000);
        const QString output = QString::fromUtf8(program.readAllStandardOutput());
        QCOMPARE(program.exitCode(), 0);

        const QStringList pictures{"01-overview-light.png", "02-divevez-light.png", "03-barsystem-light.png", "04-apps-light.png",
                                   "05-cubecards-light.png", "06-screensavers-light.png", "07-logs-light.png",
                                   "20-divevez-with-activity-light.png"};
        // Expects the summary header and then each file on its own line, indented two spaces, in
        // this order.
        QStringList summary{QStringLiteral("snapshots: wrote 8 files to ") + QDir(out.path()).absolutePath()};
        for (const QString &file : pictures)
            summary << QStringLiteral("  ") + file;
        QVERIFY2(output.contains(summary.join(QLatin1Char('\n'))), qPrintable(output));
        QStringList files = QDir(out.path()).entryList(QDir::Files, QDir::Name);
        QCOMPARE(files, pictures);
        // The user's tree must be unchanged after the whole program ran with HOME pointing at it.
        QCOMPARE(treeOf(user.home()), before);
        // No call reached the secret service, so the keyring was never asked.
        QCOMPARE(secrets.calls, 0);
    }
};

QUILLMOR_TEST(SnapshotsTest)
#include "SnapshotsTest.moc"
