/*
 * Checks LoginItem, which writes, reads and removes a desktop autostart entry for a given program
 * path in a given folder. It also checks LaunchAtLoginRow, the checkbox row that drives it. Each
 * test works in a temporary folder, so no real autostart entry is touched. The entry's Exec line
 * quotes the program and appends --login-item, which isLoginLaunch then looks for in a process's
 * arguments.
 */
#include "platform/LoginItem.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "views/rows/LaunchAtLoginRow.h"

#include <QCheckBox>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class LaunchAtLoginTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void entryStartsThisProgramMarkedAsLoginLaunch()
    {
        QTemporaryDir dir;
        // This nested folder does not exist yet, so the successful registration has to create it.
        const QString folder = dir.path() + QStringLiteral("/config/autostart");
        LoginItem item(folder, QStringLiteral("/opt/Quillmor app/quillmor"));
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
        QString error;
        QVERIFY(item.registerItem(&error));
        QCOMPARE(item.status(), LoginItem::Status::enabled);
        const QByteArray entry = Fixture::read(folder + QStringLiteral("/com.tavelmoor.kavriworkspacemac.desktop"));
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        // A path with a space is quoted whole and followed by the login flag.
        QVERIFY(entry.contains("\nExec=\"/opt/Quillmor app/quillmor\" --login-item\n"));
        QVERIFY(entry.contains("\nType=Application\n"));
        QVERIFY(entry.contains("\nIcon=com.tavelmoor.kavriworkspacemac\n"));

        QVERIFY(item.unregisterItem(&error));
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
        QVERIFY(item.unregisterItem(&error)); // nothing left to remove is no failure
    }

    void entryTurnedOffByTheDesktopCountsAsOff()
    {
        QTemporaryDir dir;
        LoginItem item(dir.path(), QStringLiteral("/usr/bin/quillmor"));
        Fixture::write(dir.path(), QLatin1String(LoginItem::entryName), "[Desktop Entry]\nExec=quillmor\nHidden=true\n");
        // An entry that exists but is marked Hidden=true counts as not registered.
        QCOMPARE(item.status(), LoginItem::Status::notRegistered);
    }

    void programIsQuotedForTheExecLine_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/usr/bin/quillmor" << "\"/usr/bin/quillmor\"";
        QTest::newRow("dollar and quote") << "/opt/a$b\"c" << "\"/opt/a\\\\$b\\\\\"c\"";
        // One backslash in the path becomes four in the entry: two for Exec quoting, doubled again
        // by string escaping.
        QTest::newRow("backslash") << "/opt/a\\b" << "\"/opt/a\\\\\\\\b\"";
        // A percent sign is doubled so that Exec does not read it as a field code.
        QTest::newRow("percent") << "/opt/100%/q" << "\"/opt/100%%/q\"";
    }
    void programIsQuotedForTheExecLine()
    {
        QFETCH(QString, path);
        QFETCH(QString, quoted);
        QCOMPARE(LoginItem::quotedProgram(path), std::optional<QString>(quoted));
    }

    void lineBreakInPathIsRefused()
    {
        QTemporaryDir dir;
        // A line break in the path would start a new key in the entry, so registration is refused.
        LoginItem item(dir.path(), QStringLiteral("/opt/evil\nExec=rm"));
        QString error;
        QVERIFY(!item.registerItem(&error));
        QVERIFY(!error.isEmpty());
        // On refusal no entry file is left behind.
        QVERIFY(!QFile::exists(item.entryPath()));
    }

    void loginLaunchIsRecognised()
    {
        QVERIFY(LoginItem::isLoginLaunch({"/usr/bin/quillmor", "--login-item"}));
        QVERIFY(!LoginItem::isLoginLaunch({"/usr/bin/quillmor"}));
        // The flag counts only after the program name, so a list holding just the flag is not a
        // login launch.
        QVERIFY(!LoginItem::isLoginLaunch({"--login-item"}));
    }

    void rowShowsRefusalThenClearsIt()
    {
        QTemporaryDir dir;
        // A file where the autostart folder should be: writing the entry must fail.
        const QString blocked = Fixture::write(dir.path(), QStringLiteral("autostart"), "not a folder");
        LaunchAtLoginRow refused(LoginItem(blocked, QStringLiteral("/usr/bin/quillmor")));
        auto *toggle = refused.findChild<QCheckBox *>();
        QVERIFY(toggle && !toggle->isChecked());
        toggle->click();
        // A failed write shows an error with this prefix, and the checkbox goes back to unchecked.
        QVERIFY(refused.error().startsWith(QStringLiteral("The desktop did not accept that: ")));
        QVERIFY(!toggle->isChecked());
        QVERIFY(!refused.isOn());

        QVERIFY(QFile::remove(blocked));
        toggle->click();
        // Once the blocking file is gone, the same click succeeds and clears the earlier error.
        QVERIFY(refused.error().isEmpty());
        QVERIFY(toggle->isChecked());
        QVERIFY(refused.isOn());

        // A new row reads the state afresh.
        LaunchAtLoginRow again(LoginItem(blocked, QStringLiteral("/usr/bin/quillmor")));
        // The entry written by the first row is found, and set(false) turns it off again.
        QVERIFY(again.isOn());
        again.set(false);
        QVERIFY(!again.isOn());
    }
};

QUILLMOR_TEST(LaunchAtLoginTest)
#include "LaunchAtLoginTest.moc"
