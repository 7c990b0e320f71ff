#include "app/AppFixture.h"
#include "app/KavriWorkspaceApp.h"
#include "core/shared/CryptoStats.h"
#include "core/shared/UserDefaults.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QSettings>
#include <QtTest>

class EntryTest : public QObject
{
    Q_OBJECT

    // The sample coin card asks a port where nothing listens, never the real service.
    CryptoStats::Gate m_closedGate{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()))};
    QTemporaryDir m_samples;

private Q_SLOTS:
    void initTestCase() { CryptoStats::Gate::replaceShared(&m_closedGate); }
    void cleanupTestCase() { CryptoStats::Gate::replaceShared(nullptr); }

    void renderWeatherFolder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<QString>>("folder");
        const QString program = QStringLiteral("/usr/bin/quillmor");
        const QString option = QStringLiteral("--render-weather");
        const auto some = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };

        QTest::newRow("absent") << QStringList{program} << std::optional<QString>();
        QTest::newRow("last argument: normal start") << QStringList{program, option} << std::optional<QString>();
        QTest::newRow("with a folder") << QStringList{program, option, QStringLiteral("/tmp/out")} << some("/tmp/out");
        QTest::newRow("after other arguments")
            << QStringList{program, QStringLiteral("--login-item"), option, QStringLiteral("out dir")} << some("out dir");
        QTest::newRow("second occurrence never looked at")
            << QStringList{program, option, QStringLiteral("/a"), option, QStringLiteral("/b")} << some("/a");
        QTest::newRow("no equals form") << QStringList{program, QStringLiteral("--render-weather=/a")} << std::optional<QString>();
        QTest::newRow("no prefix form") << QStringList{program, QStringLiteral("--render-weath"), QStringLiteral("/a")}
                                        << std::optional<QString>();
        QTest::newRow("compared whole") << QStringList{program, QStringLiteral("--render-weather-x"), QStringLiteral("/a")}
                                        << std::optional<QString>();
    }

    void renderWeatherFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<QString>, folder);
        QCOMPARE(KavriWorkspaceApp::renderWeatherFolder(arguments), folder);
    }

    void preWindowSteps_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<std::optional<int>>("exitStatus");
        const QString program = QStringLiteral("/usr/bin/quillmor");
        QTest::newRow("normal start") << QStringList{program} << std::optional<int>();
        QTest::newRow("option last") << QStringList{program, QStringLiteral("--render-weather")} << std::optional<int>();
        QTest::newRow("render and exit")
            << QStringList{program, QStringLiteral("--render-weather"), m_samples.filePath(QStringLiteral("cards"))}
            << std::optional<int>(0);
    }

    // No launch writes the other platform's scroll-bar default; the sample pictures end
    // the process with status 0 before any window exists.
    void preWindowSteps()
    {
        QFETCH(QStringList, arguments);
        QFETCH(std::optional<int>, exitStatus);
        QSettings().remove(QStringLiteral("AppleShowScrollBars"));
        QCOMPARE(KavriWorkspaceApp::runPreWindowSteps(arguments), exitStatus);
        QVERIFY(UserDefaults::string(QStringLiteral("AppleShowScrollBars")).isEmpty());
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }
};

QUILLMOR_TEST(EntryTest)
#include "EntryTest.moc"
