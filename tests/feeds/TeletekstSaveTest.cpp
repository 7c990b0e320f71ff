#include "feeds/ConfigFilesNotifier.h"
#include "feeds/teletekst/TeletekstPages.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/WarningCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

QList<TeletekstEntry> teletekstRun(int first, int count)
{
    QList<TeletekstEntry> list;
    for (int page = first; page < first + count; ++page)
        list.append({QString::number(page), page % 2 == 0});
    return list;
}

} // namespace

// Saving the teletext pages: what is written, how, and when the hub hears of it.
class TeletekstSaveTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void savesWhatItIsGiven()
    {
        const QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("new/folder/teletekst.json"));
        const mode_t previous = ::umask(022);
        QSignalSpy announced(&ConfigFilesNotifier::shared(), &ConfigFilesNotifier::changed);
        // The announcement comes after the file is there: the hub reads it at once.
        bool presentWhenAnnounced = false;
        const QMetaObject::Connection look = connect(&ConfigFilesNotifier::shared(), &ConfigFilesNotifier::changed, this,
                                                     [&] { presentWhenAnnounced = QFile::exists(file); });

        QCOMPARE(TeletekstPages::save(teletekstRun(100, 10), 9, file), std::nullopt);
        ::umask(previous);
        disconnect(look);
        QVERIFY(presentWhenAnnounced);
        QCOMPARE(announced.size(), 1);
        QCOMPARE(Fixture::mode(file), 0644);
        const TeletekstPages::Loaded loaded = TeletekstPages::load(file);
        QCOMPARE(loaded.entries, teletekstRun(100, 8));
        QCOMPARE(loaded.interval, qint64(9));
        const QByteArray text = Fixture::read(file);
        QVERIFY2(text.startsWith("{\n    \"interval\": 9,\n    \"pages\": [\n        {\n            \"page\": \"100\",\n"), text.constData());

        // Written exactly as passed: an empty list and an odd interval; reading bounds them.
        QCOMPARE(TeletekstPages::save({}, 500, file), std::nullopt);
        QCOMPARE(announced.size(), 2);
        QVERIFY(Fixture::read(file).contains("\"interval\": 500"));
        QCOMPARE(TeletekstPages::load(file).entries, TeletekstPages::defaults());
        QCOMPARE(TeletekstPages::load(file).interval, qint64(120));
    }

    // A file that does not read as a page list is copied aside once, and the log names both
    // files, before the save replaces it; one that reads (whatever its page numbers) is not.
    void unreadableFileIsSetAsideBeforeTheSave_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("setAside");
        QTest::newRow("not JSON") << QByteArray("{\"interval\": 30, \"pages\": [") << true;
        QTest::newRow("element without stories") << QByteArray(R"({"interval":30,"pages":[{"page":"300"}]})") << true;
        QTest::newRow("only invalid page numbers") << QByteArray(R"({"interval":30,"pages":[{"page":"999","stories":true}]})") << false;
        QTest::newRow("valid") << QByteArray(R"({"interval":30,"pages":[{"page":"300","stories":true}]})") << false;
    }
    void unreadableFileIsSetAsideBeforeTheSave()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, setAside);
        const QTemporaryDir dir;
        const QString file = Fixture::write(dir.path(), QStringLiteral("teletekst.json"), before);
        WarningCapture warnings;
        QCOMPARE(TeletekstPages::save(teletekstRun(200, 2), 30, file), std::nullopt);
        QCOMPARE(TeletekstPages::load(file).entries, teletekstRun(200, 2));
        const QStringList copies = QDir(dir.path()).entryList({QStringLiteral("teletekst.json.unreadable-*")}, QDir::Files);
        if (!setAside) {
            QCOMPARE(copies, QStringList());
            QCOMPARE(warnings.lines(), QStringList());
            return;
        }
        QCOMPARE(copies.size(), 1);
        const QString copy = dir.filePath(copies.first());
        QCOMPARE(Fixture::read(copy), before);
        QCOMPARE(warnings.lines(), QStringList{file + QStringLiteral(" could not be read; a copy of it was kept as ") + copy});

        // The file now reads: the next save keeps no second copy.
        QCOMPARE(TeletekstPages::save(teletekstRun(300, 2), 30, file), std::nullopt);
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("teletekst.json.unreadable-*")}, QDir::Files).size(), 1);
    }

    // A folder that cannot be written keeps the old file and announces nothing.
    void readOnlyFolder()
    {
        const QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("teletekst.json"));
        QCOMPARE(TeletekstPages::save(teletekstRun(200, 2), 30, file), std::nullopt);
        const QByteArray before = Fixture::read(file);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QSignalSpy announced(&ConfigFilesNotifier::shared(), &ConfigFilesNotifier::changed);
        const std::optional<QString> failure = TeletekstPages::save(teletekstRun(300, 2), 40, file);
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        QVERIFY(failure && !failure->isEmpty());
        QCOMPARE(announced.size(), 0);
        QCOMPARE(Fixture::read(file), before);
    }

    // A place that cannot take the file (a folder stands there): nothing is announced.
    void unwritablePlace()
    {
        const QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("teletekst.json"));
        QVERIFY(QDir().mkpath(file));
        QSignalSpy announced(&ConfigFilesNotifier::shared(), &ConfigFilesNotifier::changed);
        const std::optional<QString> failure = TeletekstPages::save(teletekstRun(300, 2), 40, file);
        QVERIFY(failure && !failure->isEmpty());
        QCOMPARE(announced.size(), 0);
        QVERIFY(QFileInfo(file).isDir());
    }

    // A file past 1 MiB is no list of pages: the defaults.
    void hugeFileReadsAsDefaults()
    {
        const QTemporaryDir dir;
        QByteArray text = "{\"interval\":30,\"pages\":[{\"page\":\"300\",\"stories\":true}]}";
        const QString file = Fixture::write(dir.path(), QStringLiteral("teletekst.json"), text);
        QCOMPARE(TeletekstPages::load(file).interval, qint64(30));
        text.append(QByteArray(TeletekstPages::maxFileBytes, ' '));
        Fixture::write(dir.path(), QStringLiteral("teletekst.json"), text);
        QCOMPARE(TeletekstPages::load(file).entries, TeletekstPages::defaults());
        QCOMPARE(TeletekstPages::load(file).interval, TeletekstPages::defaultInterval);
    }
};

QUILLMOR_TEST(TeletekstSaveTest)
#include "TeletekstSaveTest.moc"
