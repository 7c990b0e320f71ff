#include "feeds/claude/ClaudeLogReads.h"
#include "feeds/claude/CmuxNames.h"
#include "support/FakeCmux.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <future>

using Workspaces = QList<CmuxNames::Workspace>;
Q_DECLARE_METATYPE(std::optional<Workspaces>)

namespace {

const QByteArray kWindowA = "0a1b2c3d-0000-4000-8000-00000000000a";
const QByteArray kWindowB = "0a1b2c3d-0000-4000-8000-00000000000b";

QByteArray workspaceJson(const QByteArray &directory, const QByteArray &title, const QByteArray &ref)
{
    return R"({"current_directory":")" + directory + R"(","has_custom_title":true,"custom_title":")" + title + R"(","ref":")" + ref + R"("})";
}

} // namespace

// The terminal's workspace names: the tool's outputs read, and the tool run through its stand-in.
class CmuxNamesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void windowIds_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("first of two ids on a line")
            << QByteArray("* " + kWindowA + " " + kWindowB + " main\n\n  " + kWindowB + "\n") << QStringList{kWindowA, kWindowB};
        QTest::newRow("three or five hyphens are no id")
            << QByteArray("0a1b2c3d-00004000-8000-00000000000a x\n0a1b2c3d-0000-4000-8000-0000-000000a x\n") << QStringList();
        QTest::newRow("36 characters exactly") << QByteArray(kWindowA + "0\n" + kWindowA.chopped(1) + "\n") << QStringList();
    }
    void windowIds()
    {
        QFETCH(QByteArray, output);
        QFETCH(QStringList, ids);
        QCOMPARE(CmuxNames::windowIds(output), ids);
    }

    void workspacesOf_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<std::optional<Workspaces>>("workspaces");
        QTest::newRow("not JSON") << QByteArray("workspace list: error") << std::optional<Workspaces>();
        QTest::newRow("not an object") << QByteArray(R"([{"current_directory":"/a"}])") << std::optional<Workspaces>();
        QTest::newRow("not a list of objects") << QByteArray(R"({"workspaces":[1]})") << std::optional<Workspaces>();
        QTest::newRow("titles only when set and not empty")
            << QByteArray(R"({"workspaces":[{"current_directory":"/a","has_custom_title":false,"custom_title":"x","ref":"w:1"},)"
                          R"({"current_directory":"/b","has_custom_title":true,"custom_title":"","ref":2},)"
                          R"({"current_directory":"","ref":"w:3"},{"ref":"w:4"},)"
                          R"({"current_directory":"/c","has_custom_title":true,"custom_title":"Shop"}]})")
            << std::optional<Workspaces>(Workspaces{{"/a", std::nullopt, "w:1"}, {"/b", std::nullopt, ""}, {"/c", "Shop", ""}});
    }
    void workspacesOf()
    {
        QFETCH(QByteArray, output);
        QFETCH(std::optional<Workspaces>, workspaces);
        QCOMPARE(CmuxNames::workspacesOf(output), workspaces);
    }

    void claudeState_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<std::optional<QString>>("state");
        QTest::newRow("spaces, capitals, more words") << QByteArray("title=x\n \t claude_code=Waiting for input\n") << std::optional<QString>("waiting");
        QTest::newRow("unknown word ignored") << QByteArray("claude_code=thinking\n") << std::optional<QString>();
        QTest::newRow("later valid line wins") << QByteArray("claude_code=idle\nclaude_code=running now\nclaude_code=bogus\n")
                                               << std::optional<QString>("running");
        QTest::newRow("nothing after the key") << QByteArray("claude_code=\nclaude_code= \n") << std::optional<QString>();
    }
    void claudeState()
    {
        QFETCH(QByteArray, output);
        QFETCH(std::optional<QString>, state);
        QCOMPARE(CmuxNames::claudeState(output), state);
    }

    void workspacesThroughTheTool()
    {
        FakeCmux cmux;
        cmux.answer(QStringLiteral("list-windows"), QStringLiteral("print"), kWindowA + " a\n" + kWindowB + " b\n");
        cmux.answer(QStringLiteral("workspace list --window ") + kWindowA + " --json", QStringLiteral("print"),
                    "{\"workspaces\":[" + workspaceJson("/src/app", "App", "w:1") + "," + workspaceJson("/src/lib", "Lib", "w:2") + "]}");
        cmux.answer(QStringLiteral("workspace list --window ") + kWindowB + " --json", QStringLiteral("print"),
                    "{\"workspaces\":[" + workspaceJson("/src/app", "Twice", "w:3") + "," + workspaceJson("/src/web", "Web", "w:4") + "]}");
        cmux.answer(QStringLiteral("sidebar-state --workspace w:1"), QStringLiteral("print"), "claude_code=waiting\n");
        cmux.answer(QStringLiteral("sidebar-state --workspace w:2"), QStringLiteral("fail"), "claude_code=running\n");
        cmux.answer(QStringLiteral("sidebar-state --workspace w:4"), QStringLiteral("print"), "claude_code=idle\n");
        FakeClock clock;
        CmuxNames::Caches caches;
        const CmuxNames::Tool tool{cmux.path(), &caches};

        const auto first = TestTask::finish(CmuxNames::workspaces(tool));
        QCOMPARE(*first.value, (Workspaces{{"/src/app", "App", "w:1"}, {"/src/lib", "Lib", "w:2"}, {"/src/web", "Web", "w:4"}}));
        QCOMPARE(cmux.calls().size(), 3);
        for (const QString &call : cmux.calls())
            QVERIFY2(call.startsWith(QLatin1String("CMUX_QUIET=1 ")), qPrintable(call));

        // Within 30 s the list comes from the cache; the states are read once per age asked.
        clock.advance(20);
        const auto states = TestTask::finish(CmuxNames::claudeStatus(tool, 60));
        QCOMPARE(*states.value, (QMap<QString, QString>{{"/src/app", "waiting"}, {"/src/web", "idle"}}));
        QCOMPARE(cmux.calls().size(), 6);
        TestTask::finish(CmuxNames::claudeStatus(tool, 60));
        QCOMPARE(cmux.calls().size(), 6);
        TestTask::finish(CmuxNames::claudeStatus(tool, 0));
        QCOMPARE(cmux.calls().size(), 9);
        QCOMPARE(*TestTask::finish(CmuxNames::byDirectory(tool)).value,
                 (QMap<QString, QString>{{"/src/app", "App"}, {"/src/lib", "Lib"}, {"/src/web", "Web"}}));
        QCOMPARE(cmux.calls().size(), 9);
        clock.advance(11);
        TestTask::finish(CmuxNames::workspaces(tool));
        QCOMPARE(cmux.calls().size(), 12);
    }

    void noToolStartsNothing()
    {
        FakeCmux cmux;
        const QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("cmux"));
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho x\n");
        file.close();
        for (const QString &path : {QString(), plain, dir.filePath(QStringLiteral("missing"))}) {
            CmuxNames::Caches caches;
            const CmuxNames::Tool tool{path, &caches};
            QCOMPARE(*TestTask::finish(CmuxNames::workspaces(tool)).value, Workspaces());
            QCOMPARE(*TestTask::finish(CmuxNames::claudeStatus(tool, 0)).value, (QMap<QString, QString>()));
            QCOMPARE(*TestTask::finish(CmuxNames::read(path)).value, Workspaces());
        }
        QCOMPARE(cmux.calls(), QStringList());
        // The page's reader without a tool answers at once, from any thread.
        ClaudeLogReads reads;
        QCOMPARE(std::async(std::launch::async, [&reads] { return reads.workspaces().size() + reads.claudeStatus(5).size(); }).get(), 0);
    }

    void hangAndGrandchild()
    {
        QElapsedTimer timer;
        {
            FakeCmux cmux;
            const ScopedWorkScale quick(0.05); // the 3-s limit becomes 150 ms
            cmux.answer(QStringLiteral("list-windows"), QStringLiteral("hang"));
            timer.start();
            QCOMPARE(*TestTask::finish(CmuxNames::run(cmux.path(), {QStringLiteral("list-windows")})).value, std::optional<QByteArray>());
            QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        }

        // A grandchild keeping the pipe open does not hold the call once the tool has exited.
        FakeCmux other;
        other.answer(QStringLiteral("list-windows"), QStringLiteral("grandchild"), kWindowA + "\n");
        timer.restart();
        const auto output = TestTask::finish(CmuxNames::run(other.path(), {QStringLiteral("list-windows")}));
        QCOMPARE(*output.value, std::optional<QByteArray>(kWindowA + "\n"));
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    }

    void poolReadsWaitForTheMainThread()
    {
        FakeCmux cmux;
        cmux.answer(QStringLiteral("list-windows"), QStringLiteral("print"), kWindowA + "\n");
        cmux.answer(QStringLiteral("workspace list *"), QStringLiteral("print"), "{\"workspaces\":[" + workspaceJson("/src/app", "App", "w:1") + "]}");
        CmuxNames::Caches caches;
        ClaudeLogReads reads({}, CmuxNames::Tool{cmux.path(), &caches});
        std::future<QList<ClaudeReads::Workspace>> future = std::async(std::launch::async, [&reads] { return reads.workspaces(); });
        QTRY_VERIFY(future.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        QCOMPARE(future.get(), (QList<ClaudeReads::Workspace>{{"/src/app", "App"}}));
    }
};

QUILLMOR_TEST(CmuxNamesTest)
#include "CmuxNamesTest.moc"
