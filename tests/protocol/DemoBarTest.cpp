// The demo bar answers the session's operations as a bar does, keeps what they change, and
// serves them on connections of their own beside one that stays open, as the link does.
#include "protocol/DiveVezClient.h"
#include "protocol/DiveVezSession.h"
#include "protocol/Proto.h"
#include "support/DemoBar.h"
#include "support/FakeBar.h"
#include "support/FakeBarUploads.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QJsonArray>
#include <QTest>

namespace {

// Members are built in declaration order, so bar and uploads exist before demo binds to them and
// before session reads the bar's host, token, fingerprint and port and the upload port. They are
// destroyed in reverse order, so session and demo go first; reordering these lines would read from
// members not yet built.
struct DemoPair {
    FakeBar bar;
    FakeBarUploads uploads;
    DemoBar demo{bar, &uploads};
    DiveVezSession session{FakeBar::host(), bar.token(), bar.identity().fingerprint, bar.port(), uploads.port()};
};

// Joins each page as id=name with commas, in list order, so a comparison checks order too; pages
// default/Standard Mode and official.photos/Photo Frame give "default=Standard
// Mode,official.photos=Photo Frame".
QString pageNames(const QList<DiveVezSession::PageInfo> &pages)
{
    QStringList names;
    for (const DiveVezSession::PageInfo &page : pages)
        names << page.id + u'=' + page.name;
    return names.join(u',');
}

// One line that says what an operation gave, for the table below.
QCoro::Task<QString> outcomeOf(QString operation, DiveVezSession session)
{
    const QString cube = QString::fromLatin1(DemoBar::cubeSerial);
    if (operation == u"pages") {
        co_return pageNames(co_await session.listPages());
    } else if (operation == u"apps") {
        const QList<DiveVezSession::AppInfo> apps = co_await session.listApps();
        QStringList names;
        for (const DiveVezSession::AppInfo &app : apps)
            names << app.appName;
        co_return names.join(u',');
    } else if (operation == u"modules") {
        const QList<AttachedModule> modules = co_await session.listModules();
        QStringList types;
        for (const AttachedModule &module : modules)
            types << module.serial + u'=' + module.type;
        co_return types.join(u',');
    } else if (operation == u"screensaver") {
        const DiveVezSession::ScreensaverConfig config = co_await session.readScreensaver();
        // featureEnabled prints as 1 or 0 and a missing active host as an empty string, giving "1
        // TIME_5MIN com.vendor.waves" for the demo.
        co_return QStringLiteral("%1 %2 %3").arg(config.featureEnabled).arg(config.lockTime, config.activeHost().value_or(QString()));
    } else if (operation == u"app status") {
        const DiveVezSession::AppStatus installed = co_await session.appStatus(QStringLiteral("com.vendor.notes"));
        // One app the demo holds and one it lacks, so the row "1 3.1 0" checks both answers.
        const DiveVezSession::AppStatus missing = co_await session.appStatus(QStringLiteral("com.vendor.absent"));
        co_return QStringLiteral("%1 %2 %3").arg(installed.installed).arg(installed.versionName).arg(missing.installed);
    } else if (operation == u"sense") {
        const DiveVezSession::SenseReading reading = co_await session.readRuvuzIvod(QString::fromLatin1(DemoBar::senseSerial));
        // Each absent reading prints as -1, which would break the expected "21.4 46.5 320".
        co_return QStringLiteral("%1 %2 %3").arg(reading.temperatureC.value_or(-1)).arg(reading.humidity.value_or(-1)).arg(reading.lux.value_or(-1));
    } else if (operation == u"cube") {
        const std::optional<DiveVezSession::ModuleWiFi> wifi = co_await session.readModuleWiFi(cube);
        const std::optional<qint64> screen = co_await session.readProperty(cube, Proto::deviceMain, Proto::Property::screen, 5);
        // No Wi-Fi gives an empty name and no screen value gives -1, so either gap changes the
        // expected "Demo Wi-Fi screen 1".
        co_return (wifi ? wifi->ssid : QString()) + QStringLiteral(" screen %1").arg(screen.value_or(-1));
    }
    // An operation with no branch yields this text, which matches no expected outcome, so a
    // misspelt row fails instead of passing.
    co_return QStringLiteral("unknown operation");
}

} // namespace

class DemoBarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs an operation with the exact line outcomeOf must give from a fresh demo, so
    // the rows pin the demo's starting content: two pages, six apps and three modules.
    void answersAsABar_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("pages") << "pages" << "default=Standard Mode,official.photos=Photo Frame";
        QTest::newRow("apps") << "apps" << "Launcher,Bridge,Weather,Quillmor Weather,Notes,Waves";
        QTest::newRow("modules") << "modules" << "VIVO0001=VIVO_CUBE,SENSE001=SENSE_CUBE,KNOB0001=KNOB_KEY";
        QTest::newRow("screensaver") << "screensaver" << "1 TIME_5MIN com.vendor.waves";
        QTest::newRow("app status") << "app status" << "1 3.1 0";
        QTest::newRow("sense cube") << "sense" << "21.4 46.5 320";
        QTest::newRow("picture cube") << "cube" << "Demo Wi-Fi screen 1";
    }
    void answersAsABar()
    {
        QFETCH(QString, operation);
        QFETCH(QString, outcome);
        DemoPair pair;
        const auto done = TestTask::finish(outcomeOf(operation, pair.session));
        // The error text is checked before the value so a failed operation reports its message,
        // not only an empty optional.
        QCOMPARE(done.errorText(), QString());
        QCOMPARE(done.value, std::optional<QString>(outcome));
    }

    // Saved pages are listed back and can be shown; a page it does not hold is refused;
    // an upload is stored under its file name.
    void keepsWhatChanges()
    {
        DemoPair pair;
        const QList<QJsonObject> pages{
            {{QStringLiteral("id"), QStringLiteral("default")}, {QStringLiteral("name"), QStringLiteral("Standard Mode")}, {QStringLiteral("widget"), QJsonArray()}},
            {{QStringLiteral("id"), QStringLiteral("quillmor.page")}, {QStringLiteral("name"), QStringLiteral("Quillmor")}, {QStringLiteral("widget"), QJsonArray()}}};
        // Saving replaces the whole list: official.photos, present at the start, is no longer
        // listed afterwards.
        QVERIFY(TestTask::finish(pair.session.savePages(pages)).value.has_value());
        QCOMPARE(pageNames(*TestTask::finish(pair.session.listPages()).value), QStringLiteral("default=Standard Mode,quillmor.page=Quillmor"));
        QVERIFY(TestTask::finish(pair.session.switchPage(QStringLiteral("quillmor.page"))).value.has_value());
        QCOMPARE(pair.demo.shownPage(), QStringLiteral("quillmor.page"));
        // official.photos was dropped by the save, so switching to it fails and the shown page
        // stays quillmor.page.
        QVERIFY(TestTask::finish(pair.session.switchPage(QStringLiteral("official.photos"))).error.has_value());
        QCOMPARE(pair.demo.shownPage(), QStringLiteral("quillmor.page"));

        QVERIFY(TestTask::finish(pair.session.uploadPageAsset("picture bytes", QStringLiteral("cover.png"))).value.has_value());
        QCOMPARE(pair.demo.uploadNames(), QStringList{QStringLiteral("cover.png")});
        QCOMPARE(pair.demo.upload(QStringLiteral("cover.png")), QByteArray("picture bytes"));
        // A module upload is stored under the module serial plus .tgz, after cover.png, which is
        // why the last name is checked.
        QCOMPARE(TestTask::finish(pair.session.upload(QString::fromLatin1(DemoBar::cubeSerial), "package")).value, std::optional<bool>(true));
        QCOMPARE(pair.demo.uploadNames().last(), QStringLiteral("VIVO0001.tgz"));
    }

    // One connection held open and authenticated, as the link holds it, and five single
    // operations at once beside it: every one is answered.
    void servesOperationsBesideTheLink()
    {
        DemoPair pair;
        DiveVezClient link(FakeBar::host(), pair.bar.identity().fingerprint, pair.bar.port());
        QVERIFY(TestTask::finish(link.connect()).value.has_value());
        // The link is connected and authenticated before the listings start, so they run beside a
        // connection that is already open.
        QCOMPARE(TestTask::finish(link.authenticate(pair.bar.token())).value, std::optional<bool>(true));
        std::vector<std::shared_ptr<TestTask::Outcome<QList<DiveVezSession::PageInfo>>>> listings;
        for (int i = 0; i < 5; ++i)
            listings.push_back(TestTask::start(pair.session.listPages()));
        for (const auto &listing : listings) {
            QTRY_VERIFY(listing->done);
            // value_or turns a failed listing into an empty list, so it fails the size check
            // instead of being dereferenced.
            QCOMPARE(listing->value.value_or(QList<DiveVezSession::PageInfo>()).size(), 2);
        }
        // Six connections: the link plus one for each of the five listings, so each session
        // operation opened its own.
        QCOMPARE(pair.bar.connectionCount(), 6);
        QVERIFY(!link.isClosed());
    }
};

QUILLMOR_TEST(DemoBarTest)
#include "DemoBarTest.moc"
