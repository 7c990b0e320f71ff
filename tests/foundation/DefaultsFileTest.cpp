#include "foundation/DefaultsFile.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace DefaultsFileTestDetail {
QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(bytes);
    return path;
}
} // namespace DefaultsFileTestDetail

// The user-defaults file: what QSettings writes passes; anything else is set aside before
// the first QSettings reads it, and the next start begins from the defaults.
class DefaultsFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void readable_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("readable");
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("as written")
            << QByteArray("[General]\nmacPresence=menuBar\nshowActivity=true\nmainWindowGeometry=@ByteArray(\\x1\\xd9)\n")
            << true;
        QTest::newRow("comments and blank lines") << QByteArray("; a note\n# another\n\n[General]\r\nk = v\r\n") << true;
        QTest::newRow("continued value") << QByteArray("[General]\nk=a \\\n  rest of it\n") << true;
        QTest::newRow("a word alone") << QByteArray("[General]\nk=v\njunk\n") << false;
        QTest::newRow("no key") << QByteArray("=v\n") << false;
        QTest::newRow("open section") << QByteArray("[General\nk=v\n") << false;
        QTest::newRow("nul byte") << QByteArray("k=v\0w\n", 6) << false;
        QTest::newRow("not UTF-8") << QByteArray("k=\xff\xfe\n") << false;
    }

    void readable()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, readable);
        QCOMPARE(DefaultsFile::isReadable(bytes), readable);
    }

    // Junk is copied aside (owner only) and removed; QSettings then starts empty, and
    // what it writes passes the next check.
    void junkIsSetAsideBeforeTheFirstWrite()
    {
        QTemporaryDir dir;
        FakeClock clock(QDateTime(QDate(2026, 12, 13), QTime(23, 40, 5)));
        const QByteArray junk("\x89PNG garbage\nnot=a settings file\x01\n");
        const QString path = DefaultsFileTestDetail::writeFile(dir.path() + QStringLiteral("/KavriWorkspaceMac.conf"), junk);
        const std::optional<DefaultsFile::SetAside> setAside = DefaultsFile::setAsideIfUnreadable(path);
        QVERIFY(setAside);
        QCOMPARE(setAside->file, path);
        QCOMPARE(setAside->keptAs, path + QStringLiteral(".unreadable-20261213-234005"));
        QVERIFY(!QFile::exists(path));
        QFile kept(setAside->keptAs);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), junk);
        QCOMPARE(kept.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());

        {
            QSettings settings(path, QSettings::IniFormat);
            QVERIFY(settings.allKeys().isEmpty());
            settings.setValue(QStringLiteral("macPresence"), QStringLiteral("both"));
        }
        QVERIFY(!DefaultsFile::setAsideIfUnreadable(path));
        QVERIFY(!DefaultsFile::setAsideIfUnreadable(dir.path() + QStringLiteral("/missing.conf")));
    }

    void pathIsQSettingsOwn()
    {
        const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("tavelmoor"),
                                 QStringLiteral("KavriWorkspaceMac"));
        QCOMPARE(DefaultsFile::path(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac")), settings.fileName());
    }
};

QUILLMOR_TEST(DefaultsFileTest)
#include "DefaultsFileTest.moc"
