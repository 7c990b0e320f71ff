/*
 * Tests Store::writePrivate, SecretMigration::shred and PrivateTemporary::removeStale on real
 * files in temporary folders. For fault tests, FileOps::setForTesting installs kFaulty, whose
 * wrappers fail the one step g_fail names with a set errno and otherwise forward to
 * FileOps::system(). cleanup restores the system table and resets both globals after every test
 * function, so a fault never reaches the next test. Results are judged by file contents, mode bits
 * and a full listing of the folder, which exposes any leftover hidden temporary.
 */
#include "foundation/FileOps.h"
#include "foundation/PrivateTemporary.h"
#include "foundation/SecretMigration.h"
#include "foundation/Store.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Which step of the private write should fail.
enum class Fail { None, Open, Write, ShortThenZero, Fsync, Close, Rename };
// Read by every fake; g_writes counts write calls so ShortThenZero can treat the first call
// differently from later ones.
Fail g_fail = Fail::None;
int g_writes = 0;

int fakeOpen(const char *path, int flags, mode_t mode)
{
    if (g_fail == Fail::Open) {
        errno = EACCES;
        return -1;
    }
    return FileOps::system().open(path, flags, mode);
}
ssize_t fakeWrite(int fd, const void *data, size_t size)
{
    ++g_writes;
    if (g_fail == Fail::Write) {
        errno = ENOSPC;
        return -1;
    }
    // The first call writes at most 3 bytes and every later call returns 0; with the 26-byte "new
    // content that is longer" that is 3 bytes, then no progress, which the test expects
    // writePrivate to report as failure.
    if (g_fail == Fail::ShortThenZero)
        return g_writes == 1 ? FileOps::system().write(fd, data, std::min<size_t>(size, 3)) : 0;
    return FileOps::system().write(fd, data, size);
}
int fakeFsync(int fd) { return g_fail == Fail::Fsync ? (errno = EIO, -1) : FileOps::system().fsync(fd); }
int fakeClose(int fd)
{
    // The real close runs before the fake EIO is returned, so the descriptor is released even when
    // close is made to fail.
    const int r = FileOps::system().close(fd);
    return g_fail == Fail::Close ? (errno = EIO, -1) : r;
}
// EXDEV is the errno rename gives when source and target lie on different file systems.
int fakeRename(const char *a, const char *b) { return g_fail == Fail::Rename ? (errno = EXDEV, -1) : FileOps::system().rename(a, b); }
// Fields are given by position in the order open, write, fsync, close, rename, unlink; unlink
// stays real so leftover temporaries can still be removed.
const FileOps::Table kFaulty{fakeOpen, fakeWrite, fakeFsync, fakeClose, fakeRename, ::unlink};

// Includes hidden and system entries, sorted by name, so a hidden temporary left beside the target
// appears in the comparison.
QStringList entries(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
}
} // namespace

// Lets Fail be a QTest data column.
Q_DECLARE_METATYPE(Fail)

class PrivateFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QTest calls cleanup after each test function, including after a failed one.
    void cleanup() { FileOps::setForTesting(nullptr); g_fail = Fail::None; g_writes = 0; }

    void replacesWholeWithOwnerOnlyMode_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("beforeMode");
        QTest::addColumn<QByteArray>("after");
        // A beforeMode of -1 means no file exists first; the other rows cover a world-readable old
        // file that must end as 0600, new content shorter than the old (no old tail may remain),
        // empty content, and 3 MiB of content.
        QTest::newRow("new file") << QByteArray() << -1 << QByteArray("{\"a\":1}");
        QTest::newRow("world-readable old file") << QByteArray("old and much longer content") << 0644 << QByteArray("new");
        QTest::newRow("empty bytes") << QByteArray("old") << 0666 << QByteArray();
        QTest::newRow("large") << QByteArray("x") << 0600 << QByteArray(3 * 1024 * 1024, 'q');
    }
    void replacesWholeWithOwnerOnlyMode()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, beforeMode);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString target = dir.path() + QStringLiteral("/divevezs.json");
        if (beforeMode >= 0) {
            Fixture::write(dir.path(), QStringLiteral("divevezs.json"), before);
            ::chmod(QFile::encodeName(target).constData(), mode_t(beforeMode));
        }
        QVERIFY(Store::writePrivate(after, target));
        QCOMPARE(Fixture::read(target), after);
        // The result is 0600 whatever mode the old file had, 0644 and 0666 included.
        QCOMPARE(Fixture::mode(target), 0600);
        // Only the target remains, so the temporary was renamed or removed.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("divevezs.json")});
    }

    void missingFolderFailsAndCreatesNothing()
    {
        QTemporaryDir dir;
        // The parent folder does not exist, so the write fails and must leave nothing in dir.
        QVERIFY(!Store::writePrivate("x", dir.path() + QStringLiteral("/absent/settings.json")));
        QVERIFY(entries(dir.path()).isEmpty());
    }

    void failureKeepsOldFileAndLeavesNoTemporary_data()
    {
        QTest::addColumn<Fail>("fail");
        QTest::newRow("open") << Fail::Open;
        QTest::newRow("write error") << Fail::Write;
        QTest::newRow("write makes no progress") << Fail::ShortThenZero;
        QTest::newRow("fsync") << Fail::Fsync;
        QTest::newRow("close") << Fail::Close;
        QTest::newRow("rename") << Fail::Rename;
    }
    void failureKeepsOldFileAndLeavesNoTemporary()
    {
        QFETCH(Fail, fail);
        QTemporaryDir dir;
        const QString target = Fixture::write(dir.path(), QStringLiteral("settings.json"), "old content");
        g_fail = fail;
        FileOps::setForTesting(&kFaulty);
        // The new content is longer than the old, so any partial replacement would show in the
        // read below.
        QVERIFY(!Store::writePrivate("new content that is longer", target));
        QCOMPARE(Fixture::read(target), QByteArray("old content"));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("settings.json")});
    }

    void temporaryNameIsHiddenBesideTarget()
    {
        QTemporaryDir dir;
        // Static so the capture-less lambda in the table can reach it; cleared because a static
        // keeps its value between runs.
        static QString seen;
        seen.clear();
        static const FileOps::Table spy{
            [](const char *path, int flags, mode_t mode) {
                seen = QFile::decodeName(path);
                return FileOps::system().open(path, flags, mode);
            },
            ::write, ::fsync, ::close, ::rename, ::unlink};
        FileOps::setForTesting(&spy);
        QVERIFY(Store::writePrivate("x", dir.path() + QStringLiteral("/divevezs.json")));
        // A dot, the target's name, a dot, eight upper-case hex digits and ".tmp", e.g.
        // ".divevezs.json.1A2B3C4D.tmp".
        const QRegularExpression expected(QStringLiteral("^\\.divevezs\\.json\\.[0-9A-F]{8}\\.tmp$"));
        QVERIFY2(expected.match(QFileInfo(seen).fileName()).hasMatch(), qPrintable(seen));
        // The temporary sits in the same folder as the target.
        QCOMPARE(QFileInfo(seen).absolutePath(), dir.path());
    }

    void shredZeroesContentThenUnlinks()
    {
        QTemporaryDir dir;
        // "hunter2-token" is 13 bytes, the length of the zero run expected below.
        const QString path = Fixture::write(dir.path(), QStringLiteral("secret"), "hunter2-token");
        // A descriptor still open lets us see what the shredder left in the blocks (a second
        // name would not: a file with another name is only unlinked).
        QFile witness(path);
        QVERIFY(witness.open(QIODevice::ReadOnly));
        SecretMigration::shred(path);
        QVERIFY(!QFile::exists(path));
        // The descriptor opened before the shred still reads the file's blocks after its name is
        // gone, and finds only zeros.
        QCOMPARE(witness.readAll(), QByteArray(13, '\0'));
    }

    void shredRemovesLinkNotTarget()
    {
        QTemporaryDir dir;
        const QString target = Fixture::write(dir.path(), QStringLiteral("keep"), "precious");
        const QString link = dir.path() + QStringLiteral("/link");
        QVERIFY(QFile::link(target, link));
        SecretMigration::shred(link);
        // exists alone is also false for a dangling link, so isSymLink checks that the link itself
        // is gone.
        QVERIFY(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link));
        QCOMPARE(Fixture::read(target), QByteArray("precious"));
    }

    // What an interrupted write left is removed at start: only the write's own hidden
    // temporaries, only once no write can still be making them, in subfolders too, and in a
    // folder shared with others only those of our own targets.
    void staleTemporariesAreRemoved_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("age");
        QTest::addColumn<QString>("targetName");
        QTest::addColumn<bool>("removed");
        // One hour, well past staleAfterSeconds in every row that uses it.
        const qint64 old = 3600;
        QTest::newRow("left in the folder") << ".walks.json.1A2B3C4D.tmp" << old << "" << true;
        QTest::newRow("left in secrets") << "secrets/.6170693a.secret.9F00E1B2.tmp" << old << "" << true;
        QTest::newRow("left in endpoints") << "endpoints/.AB12cd.known.json.00000000.tmp" << old << "" << true;
        // Exactly staleAfterSeconds old counts as stale; 10 seconds younger is kept as a write
        // that may still be running.
        QTest::newRow("just old enough") << ".walks.json.1A2B3C4D.tmp" << PrivateTemporary::staleAfterSeconds << "" << true;
        QTest::newRow("a write still running") << ".walks.json.1A2B3C4D.tmp" << PrivateTemporary::staleAfterSeconds - 10 << "" << false;
        QTest::newRow("lower-case tag") << ".walks.json.1a2b3c4d.tmp" << old << "" << false;
        QTest::newRow("not hidden") << "walks.json.1A2B3C4D.tmp" << old << "" << false;
        QTest::newRow("seven-digit tag") << ".walks.json.1A2B3C4.tmp" << old << "" << false;
        // A dot with nothing before the tag gives no target name, so it is kept.
        QTest::newRow("no target name") << "..1A2B3C4D.tmp" << old << "" << false;
        QTest::newRow("the target itself") << "walks.json" << old << "" << false;
        // With a targetName only temporaries of that exact name go; ".app.desktop.orig..." begins
        // with ".app.desktop." but the tag does not follow the name directly.
        QTest::newRow("ours in a shared folder") << ".app.desktop.1A2B3C4D.tmp" << old << "app.desktop" << true;
        QTest::newRow("another program's in a shared folder") << ".other.desktop.1A2B3C4D.tmp" << old << "app.desktop" << false;
        QTest::newRow("another program's that begins with our name")
            << ".app.desktop.orig.1A2B3C4D.tmp" << old << "app.desktop" << false;
    }
    void staleTemporariesAreRemoved()
    {
        QFETCH(QString, name);
        QFETCH(qint64, age);
        QFETCH(QString, targetName);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString path = Fixture::write(dir.path(), name, "copy of a secret");
        // The clock runs age seconds ahead, so the file written just now looks age seconds old.
        FakeClock clock(QDateTime::currentDateTimeUtc().addSecs(age));
        // The third field is true exactly when no target name is given.
        const QStringList gone = PrivateTemporary::removeStale({dir.path(), targetName, targetName.isEmpty()});
        // removeStale returns the full path of each entry it removed.
        QCOMPARE(gone, removed ? QStringList{path} : QStringList());
        QCOMPARE(QFile::exists(path), !removed);
    }

    // A link with a temporary's name goes; what it leads to stays (a hard link's file keeps
    // its bytes under its other name), and links to folders are not entered.
    void staleTemporaryLinkGoesItsTargetStays_data()
    {
        QTest::addColumn<bool>("hard");
        QTest::newRow("symbolic link") << false;
        QTest::newRow("hard link") << true;
    }
    void staleTemporaryLinkGoesItsTargetStays()
    {
        QFETCH(bool, hard);
        QTemporaryDir dir;
        QTemporaryDir elsewhere;
        // This file has a temporary's name too, but it lies outside dir and is reachable only
        // through linked-folder, which must not be entered.
        const QString target = Fixture::write(elsewhere.path(), QStringLiteral(".walks.json.1A2B3C4D.tmp"), "precious");
        const QString link = dir.path() + QStringLiteral("/.walks.json.1A2B3C4D.tmp");
        if (hard)
            QCOMPARE(::link(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()), 0);
        else
            QVERIFY(QFile::link(target, link));
        QVERIFY(QFile::link(elsewhere.path(), dir.path() + QStringLiteral("/linked-folder")));
        FakeClock clock(QDateTime::currentDateTimeUtc().addSecs(3600));
        // Only the link inside dir is listed, nothing reached through linked-folder.
        QCOMPARE(PrivateTemporary::removeStale({dir.path(), QString(), true}), QStringList{link});
        QVERIFY(!QFileInfo(link).isSymLink() && !QFileInfo::exists(link));
        QCOMPARE(Fixture::read(target), QByteArray("precious"));
    }

    void shredMissingFileIsQuiet()
    {
        QTemporaryDir dir;
        // Shredding a missing path succeeds quietly and creates nothing.
        SecretMigration::shred(dir.path() + QStringLiteral("/nothing"));
        QVERIFY(entries(dir.path()).isEmpty());
    }
};

QUILLMOR_TEST(PrivateFileTest)
#include "PrivateFileTest.moc"
