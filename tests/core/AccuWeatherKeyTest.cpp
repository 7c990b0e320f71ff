/*
 * Tests how the AccuWeather key moves between settings.json and the secret store. Each test writes
 * a document into the fixture's file and sets either what the fake store answers (Kept) or what it
 * already holds. It then opens AppSettings and checks four things: what the store was handed, what
 * the settings report, how often the file was written, and whether the key is still in it. A key
 * is taken out of the file whenever something other than the file keeps it, and the stored key
 * wins over the file's.
 */
#include "core/SettingsFixture.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QTest>

using Kept = SettingsSecrets::Kept;

namespace {
// Starts from the required keys so the document decodes, then adds the key text the way an older
// file would carry it.
QByteArray documentWithKey(const QString &key)
{
    QJsonObject object = SettingsFixture::requiredKeys();
    object.insert(QStringLiteral("accuWeatherKey"), key);
    return SettingsFixture::document(object);
}
// Reads the file on disk, not the settings object, so a test sees what the last rewrite actually
// left.
bool fileHasKey(const SettingsFixture &fixture)
{
    return fixture.fileObject().contains(QStringLiteral("accuWeatherKey"));
}
} // namespace

// Registers Kept with the meta-type system, which QFETCH needs to carry it as a data column.
Q_DECLARE_METATYPE(SettingsSecrets::Kept)

class AccuWeatherKeyTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // A key left in the file by an older version moves into the secret store (trimmed)
    // and out of the file at once; only when nothing can keep it does the file go on
    // holding it.
    void keyFromOldFileMoves_data()
    {
        QTest::addColumn<Kept>("answer");
        QTest::addColumn<bool>("staysInFile");
        QTest::addColumn<bool>("noted");
        // The file keeps the key only when nothing takes it, and a note appears for every answer
        // except inStore.
        QTest::newRow("store takes it") << Kept::inStore << false << false;
        QTest::newRow("secret files take it") << Kept::inFiles << false << true;
        QTest::newRow("nothing takes it") << Kept::nowhere << true << true;
    }
    void keyFromOldFileMoves()
    {
        QFETCH(Kept, answer);
        QFETCH(bool, staysInFile);
        QFETCH(bool, noted);
        SettingsFixture fixture;
        fixture.secrets.answer = answer;
        // The padding shows the split: the store is handed the trimmed text, while the running
        // setting keeps the file's text unchanged.
        fixture.writeFile(documentWithKey(QStringLiteral("  k3y \n")));
        // Every answer other than inStore logs a warning naming the key; ignoreMessage silences it
        // and fails the test if it never comes.
        if (answer != Kept::inStore)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("AccuWeather key")));
        const auto settings = fixture.open();
        QCOMPARE(fixture.secrets.saved, (QList<std::optional<QString>>{QStringLiteral("k3y")}));
        QCOMPARE(settings->accuWeatherKey(), QStringLiteral("  k3y \n"));
        // Exactly one rewrite in every row, whether or not the key leaves the file.
        QCOMPARE(fixture.writes(), 1);
        QCOMPARE(fileHasKey(fixture), staysInFile);
        if (staysInFile)
            QCOMPARE(fixture.fileObject().value(QStringLiteral("accuWeatherKey")).toString(), QStringLiteral("  k3y \n"));
        QCOMPARE(!settings->accuWeatherKeyNote().isEmpty(), noted);
    }

    // The first open moves the trimmed key into the store; the second open reads it back from
    // there, trimmed, with the file no longer holding it.
    void nextStartTakesTheKeyFromTheStore()
    {
        SettingsFixture fixture;
        fixture.writeFile(documentWithKey(QStringLiteral(" old ")));
        fixture.open();
        QCOMPARE(fixture.secrets.stored, std::optional<QString>(QStringLiteral("old")));
        const auto settings = fixture.open();
        QCOMPARE(settings->accuWeatherKey(), QStringLiteral("old"));
        QVERIFY(!fileHasKey(fixture));
    }

    // With a key in both places, the stored one is used and the file's copy is dropped in a single
    // rewrite.
    void storeKeyWinsOverFileKey()
    {
        SettingsFixture fixture;
        fixture.secrets.stored = QStringLiteral("from-store");
        fixture.writeFile(documentWithKey(QStringLiteral("from-file")));
        const auto settings = fixture.open();
        QCOMPARE(settings->accuWeatherKey(), QStringLiteral("from-store"));
        QVERIFY(!fileHasKey(fixture));
        QCOMPARE(fixture.writes(), 1);
    }

    // With no file the stored key still applies, and nothing is written because opening without a
    // file saves nothing.
    void storeKeyAppliesWithoutFile()
    {
        SettingsFixture fixture;
        fixture.secrets.stored = QStringLiteral("abc");
        const auto settings = fixture.open();
        QCOMPARE(settings->accuWeatherKey(), QStringLiteral("abc"));
        QCOMPARE(fixture.writes(), 0);
    }

    // A key typed at run time never lands in settings.json, whatever the store says.
    void typedKeyNeverLandsInTheFile_data()
    {
        QTest::addColumn<Kept>("answer");
        QTest::newRow("store") << Kept::inStore;
        QTest::newRow("secret files") << Kept::inFiles;
        QTest::newRow("nowhere") << Kept::nowhere;
    }
    void typedKeyNeverLandsInTheFile()
    {
        QFETCH(Kept, answer);
        SettingsFixture fixture;
        fixture.secrets.answer = answer;
        const auto settings = fixture.open();
        // The spy starts after opening, so its count covers only the typed key.
        QSignalSpy noteChanged(settings.get(), &AppSettings::accuWeatherKeyNoteChanged);
        if (answer != Kept::inStore)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("AccuWeather key")));
        settings->setAccuWeatherKey(QStringLiteral(" typed "));
        QCOMPARE(fixture.secrets.saved, (QList<std::optional<QString>>{QStringLiteral("typed")}));
        // The note signal fires only when the store could not keep the key.
        QCOMPARE(noteChanged.size(), answer == Kept::inStore ? 0 : 1);
        // A full save afterwards checks that the typed text is absent from the raw bytes, not just
        // from the key.
        settings->save();
        QVERIFY(!fileHasKey(fixture));
        QVERIFY(!fixture.fileBytes().contains("typed"));
    }

    void keyKeptInFileLeavesWithTheNextChange()
    {
        SettingsFixture fixture;
        // The key starts stuck in the file because nothing could take it.
        fixture.secrets.answer = Kept::nowhere;
        fixture.writeFile(documentWithKey(QStringLiteral("old")));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("AccuWeather key")));
        const auto settings = fixture.open();
        QVERIFY(fileHasKey(fixture));

        // Switching the answer models the store becoming available later; the next change then
        // clears both the file copy and the note.
        fixture.secrets.answer = Kept::inStore;
        settings->setAccuWeatherKey(QStringLiteral("new"));
        QVERIFY(!fileHasKey(fixture));
        QVERIFY(settings->accuWeatherKeyNote().isEmpty());
        QCOMPARE(fixture.secrets.stored, std::optional<QString>(QStringLiteral("new")));
    }

    void sameKeyWritesNothing()
    {
        SettingsFixture fixture;
        fixture.secrets.stored = QStringLiteral("abc");
        const auto settings = fixture.open();
        // Counts the saves made while opening, so the check sees only what the equal value adds,
        // which must be nothing.
        const int saves = int(fixture.secrets.saved.size());
        settings->setAccuWeatherKey(QStringLiteral("abc"));
        QCOMPARE(fixture.secrets.saved.size(), saves);
        QCOMPARE(fixture.writes(), 0);
    }

    void emptyKeyRemovesIt()
    {
        SettingsFixture fixture;
        fixture.secrets.stored = QStringLiteral("abc");
        const auto settings = fixture.open();
        // Text that trims to empty counts as removal: the store is handed an empty optional and
        // ends up holding nothing.
        settings->setAccuWeatherKey(QStringLiteral("  "));
        QVERIFY(!fixture.secrets.saved.last().has_value());
        QVERIFY(!fixture.secrets.stored.has_value());
    }
};

QUILLMOR_TEST(AccuWeatherKeyTest)
#include "AccuWeatherKeyTest.moc"
