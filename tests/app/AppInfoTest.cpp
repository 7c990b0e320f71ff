#include "app/AboutPanel.h"
#include "core/AppInfo.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTest>

// What the application says about itself: its version, its icon and its licence.
class AppInfoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void versionIsTheBuilds()
    {
        // The build names a version; a build given none says "dev", never an empty string.
        QVERIFY(!AppInfo::version().isEmpty());
        QVERIFY(AppInfo::version() == QStringLiteral("dev") || AppInfo::version().front().isDigit());
    }

    void builtInIconDraws()
    {
        const QIcon icon = AppInfo::icon();
        QVERIFY(!icon.isNull());
        const QImage picture = icon.pixmap(64, 64).toImage();
        QCOMPARE(picture.size(), QSize(64, 64));
        // Opaque in the middle (the rounded square), clear in the corner.
        QCOMPARE(picture.pixelColor(32, 32).alpha(), 255);
        QCOMPARE(picture.pixelColor(0, 0).alpha(), 0);
    }

    void aboutShowsVersionAndLicence()
    {
        AboutPanel::show();
        QMessageBox *panel = nullptr;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (auto *box = qobject_cast<QMessageBox *>(window))
                panel = box;
        }
        QVERIFY(panel);
        QVERIFY(panel->text().contains(QStringLiteral("Version ") + AppInfo::version()));
        QVERIFY(panel->text().contains(QStringLiteral("MIT")));
        panel->close();
    }

    void licenceFileShips()
    {
        QFile licence(qEnvironmentVariable("QUILLMOR_SOURCE_DIR") + QStringLiteral("/LICENSE"));
        QVERIFY(licence.open(QIODevice::ReadOnly));
        QVERIFY(licence.readLine().startsWith("MIT License"));
    }
};

QUILLMOR_TEST(AppInfoTest)
#include "AppInfoTest.moc"
