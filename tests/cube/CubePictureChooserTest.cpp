#include "core/AppSettings.h"
#include "cube/pages/CubeCardsView.h"
#include "foundation/FileOps.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// Renames onto a "picture." file fail, as in a folder this process cannot write (as root,
// permissions alone cannot make one).
int pictureRenameFails(const char *from, const char *to)
{
    const char *name = std::strrchr(to, '/');
    if (name && std::strncmp(name + 1, "picture.", 8) == 0)
        return -1;
    return FileOps::system().rename(from, to);
}
const FileOps::Table kPictureCopyFails{
    [](const char *path, int flags, mode_t mode) { return FileOps::system().open(path, flags, mode); },
    [](int fd, const void *data, size_t size) { return FileOps::system().write(fd, data, size); },
    [](int fd) { return FileOps::system().fsync(fd); },
    [](int fd) { return FileOps::system().close(fd); },
    pictureRenameFails,
    [](const char *path) { return FileOps::system().unlink(path); },
};

std::unique_ptr<AppSettings> chooserSettings(const QString &folder)
{
    return std::make_unique<AppSettings>(SettingsSecrets{[] { return std::optional<QString>(); },
                                                         [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                                         folder);
}

void chooserWriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// "name=bytes" for every file of `folder` but the settings file, sorted by name.
QStringList chooserFolderFiles(const QString &folder)
{
    QStringList files;
    const QDir dir(folder);
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (name == QLatin1String(AppSettings::fileName))
            continue;
        QFile file(dir.filePath(name));
        file.open(QIODevice::ReadOnly);
        files << name + QLatin1Char('=') + QString::fromLatin1(file.readAll());
    }
    return files;
}

QString chooserStoredPath(const QString &folder)
{
    QFile file(folder + QLatin1Char('/') + QLatin1String(AppSettings::fileName));
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("vivoPicturePath")).toString();
}

} // namespace

class CubePictureChooserTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        CubeCardsView::setPictureChooser({});
        FileOps::setForTesting(nullptr);
    }

    // From the user's answer and the folder as it was to the stored path and the folder
    // after. "@name" chooses a file of the application's folder itself.
    void keepsACopy_data()
    {
        QTest::addColumn<QString>("chosen");       // empty: cancelled
        QTest::addColumn<QStringList>("before");   // files of the folder, "name=bytes"
        QTest::addColumn<bool>("copyFails");
        QTest::addColumn<QString>("stored");       // "copy:<name>", "chosen" or "as before"
        QTest::addColumn<QStringList>("after");
        QTest::newRow("extension in capitals kept") << "Holiday.JPG" << QStringList{} << false << "copy:picture.JPG"
                                                    << QStringList{"picture.JPG=new"};
        QTest::newRow("no extension") << "scan" << QStringList{} << false << "copy:picture.png" << QStringList{"picture.png=new"};
        QTest::newRow("same name replaced, others kept")
            << "other.png" << QStringList{"picture.png=old", "picture.jpg=jpeg"} << false << "copy:picture.png"
            << QStringList{"picture.jpg=jpeg", "picture.png=new"};
        QTest::newRow("cancelled") << "" << QStringList{"picture.png=old"} << false << "as before" << QStringList{"picture.png=old"};
        QTest::newRow("folder not writable: old copy whole")
            << "other.png" << QStringList{"picture.png=old"} << true << "chosen" << QStringList{"picture.png=old"};
        QTest::newRow("the copy chosen again") << "@picture.png" << QStringList{"picture.png=old"} << false << "copy:picture.png"
                                               << QStringList{"picture.png=old"};
    }
    void keepsACopy()
    {
        QFETCH(QString, chosen);
        QFETCH(QStringList, before);
        QFETCH(bool, copyFails);
        QFETCH(QString, stored);
        QFETCH(QStringList, after);
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        for (const QString &file : std::as_const(before))
            chooserWriteBytes(folder.filePath(file.section(QLatin1Char('='), 0, 0)), file.section(QLatin1Char('='), 1).toLatin1());
        auto settings = chooserSettings(folder.path());
        settings->setVivoPicturePath(QStringLiteral("/earlier/choice.png"));
        QString path;
        if (chosen.startsWith(QLatin1Char('@'))) {
            path = folder.filePath(chosen.mid(1));
        } else if (!chosen.isEmpty()) {
            path = elsewhere.filePath(chosen);
            chooserWriteBytes(path, "new");
        }
        if (copyFails) {
            FileOps::setForTesting(&kPictureCopyFails);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be copied")));
        }
        QWidget *askedWith = nullptr;
        CubeCardsView::setPictureChooser([&](QWidget *parent, const std::function<void(const QString &)> &answer) {
            askedWith = parent;
            answer(path);
        });
        QWidget window;
        int done = 0;
        CubeCardsView::choosePicture(*settings, &window, [&] { ++done; });
        FileOps::setForTesting(nullptr);

        QCOMPARE(askedWith, &window);
        QCOMPARE(done, 1);
        QString expected = QStringLiteral("/earlier/choice.png");
        if (stored == QLatin1String("chosen"))
            expected = path;
        else if (stored.startsWith(QLatin1String("copy:")))
            expected = folder.filePath(stored.mid(5));
        QCOMPARE(settings->vivoPicturePath(), expected);
        QCOMPARE(chooserStoredPath(folder.path()), expected);
        QCOMPARE(chooserFolderFiles(folder.path()), after);
        if (stored.startsWith(QLatin1String("copy:"))) {
            // The copy is the user's alone.
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(expected).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, mode_t(0600));
        }
    }

    // An answer that comes after the settings went away changes nothing and calls nothing.
    void answerAfterTheSettingsWent()
    {
        QTemporaryDir folder;
        QTemporaryDir elsewhere;
        const QString path = elsewhere.filePath(QStringLiteral("late.png"));
        chooserWriteBytes(path, "late");
        std::function<void(const QString &)> answer;
        CubeCardsView::setPictureChooser([&](QWidget *, const std::function<void(const QString &)> &chosen) { answer = chosen; });
        auto settings = chooserSettings(folder.path());
        bool done = false;
        CubeCardsView::choosePicture(*settings, nullptr, [&] { done = true; });
        settings.reset();
        answer(path);
        QVERIFY(!done);
        QCOMPARE(chooserFolderFiles(folder.path()), QStringList{});
    }

    // The real chooser: a window-modal dialog over the parent, opened without a loop of its
    // own (this test would hang otherwise), for one existing picture; a cancel answers once.
    void fileDialog()
    {
        QTemporaryDir folder;
        auto settings = chooserSettings(folder.path());
        QWidget window;
        window.show();
        int done = 0;
        CubeCardsView::choosePicture(*settings, &window, [&] { ++done; });
        auto *dialog = window.findChild<QFileDialog *>();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Choose a picture for the cube (it is scaled to 240 × 240)"));
        const QString filter = dialog->nameFilters().value(0);
        QVERIFY(filter.contains(QLatin1String("*.png")));
        QVERIFY(filter.contains(QLatin1String("*.jpg")));
        QCOMPARE(done, 0);
        dialog->reject();
        QCOMPARE(done, 1);
        QVERIFY(settings->vivoPicturePath().isEmpty());
        QTRY_VERIFY(!window.findChild<QFileDialog *>());
    }
};

QUILLMOR_TEST(CubePictureChooserTest)
#include "CubePictureChooserTest.moc"
