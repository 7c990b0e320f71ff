#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/actions/ActionsFeed.h"
#include "feeds/actions/ActionsSettings.h"
#include "feeds/jira/JiraFeed.h"
#include "feeds/jira/JiraSettings.h"
#include "mainwindow/Screenshot.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/PanePictures.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/rows/CredentialRow.h"
#include "views/labels/Footnote.h"
#include "views/labels/StatusLabel.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
std::unique_ptr<AppSettings> paneSettings(const QString &folder)
{
    SettingsSecrets none{[] { return std::optional<QString>(); },
                         [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
    return std::make_unique<AppSettings>(none, folder);
}

// A pane, its feed over the stub and the secrets the hub would keep.
struct PaneHarness {
    LoopbackHttpStub stub;
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings = paneSettings(folder.path());
    QHash<QString, QString> secrets;
    std::unique_ptr<Feed> feed;
    bool wanted = true; // whether the bar wants the page

    FeedContext feedContext(const QString &page)
    {
        FeedContext context;
        context.pageId = page;
        context.settings = [this] { return settings.get(); };
        context.secret = [this](const QString &name) { return secrets.value(name); };
        context.pageWanted = [this] { return wanted; };
        return context;
    }
    PaneContext paneContext(const QString &page)
    {
        return PaneContext{.pageId = page,
                           .settings = *settings,
                           .secret = [this](const QString &name) { return secrets.value(name); },
                           .setSecret = [this](const QString &name, const QString &value) { secrets.insert(name, value); },
                           .feed = feed.get()};
    }
};


QByteArray paneStamp()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
}
} // namespace

// The two developer panes in their states: empty, working and failed, with pictures.
class FeedPanesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    void actionsPane()
    {
        PaneHarness h;
        h.feed = std::make_unique<ActionsFeed>(h.feedContext("actions"), ActionsFeed::Seams{h.stub.url(QString())});
        auto *feed = static_cast<ActionsFeed *>(h.feed.get());
        ActionsSettings pane(h.paneContext("actions"));
        pane.show();
        QVERIFY(!pane.refreshButton()->isEnabled());
        QVERIFY(pane.statusLabel()->isHidden());
        QVERIFY(pane.waitingNote()->isHidden());
        QVERIFY(pane.tokenRow()->isEmpty());
        PanePictures::save(&pane, "actions-pane-empty");

        // A token of spaces is no token.
        h.secrets[ActionsFeed::tokenName] = QStringLiteral("   ");
        feed->tokenChanged();
        QVERIFY(!pane.refreshButton()->isEnabled());

        h.stub.route("/user/repos", LoopbackHttpStub::json("[{\"full_name\":\"o/r\",\"pushed_at\":\"" + paneStamp() + "\"}]"));
        h.stub.route("/repos/o/r/actions/runs", LoopbackHttpStub::json("{\"workflow_runs\":[]}"));
        h.secrets[ActionsFeed::tokenName] = QStringLiteral("github_pat_11ABCDEFG0123456789");
        feed->tokenChanged();
        QVERIFY(pane.refreshButton()->isEnabled());
        QVERIFY(pane.waitingNote()->isVisible());
        feed->start();
        QTRY_VERIFY(feed->updatedAt());
        QVERIFY(pane.statusLabel()->isVisible());
        QVERIFY(pane.waitingNote()->isHidden());
        QCOMPARE(pane.statusLabel()->text(), QStringLiteral("1 repository · updated now"));
        PanePictures::save(&pane, "actions-pane-working");

        h.stub.route("/repos/o/r/actions/runs", LoopbackHttpStub::json("{}", 401));
        feed->refreshNow();
        QTRY_VERIFY(feed->lastError());
        QCOMPARE(pane.statusLabel()->text(), QStringLiteral("GitHub didn't accept the token. Check it hasn't expired."));
        PanePictures::save(&pane, "actions-pane-failed");
        QCOMPARE(ActionsSettings::repositoryLine(2, "yesterday"), QStringLiteral("2 repositories · updated yesterday"));
    }

    // "Refresh Now" after GitHub refused the token: beside the button the pane says what the
    // press set going, until the pass it asked for has ended.
    void actionsRefreshSaysWhatItDid_data()
    {
        QTest::addColumn<bool>("wanted");
        QTest::addColumn<QString>("said");
        QTest::newRow("page on the bar") << true << "Asking GitHub…";
        QTest::newRow("page not on the bar") << false << "Asks GitHub as soon as GitHub Actions is on the bar.";
    }
    void actionsRefreshSaysWhatItDid()
    {
        QFETCH(bool, wanted);
        QFETCH(QString, said);
        PaneHarness h;
        const QString refused = QStringLiteral("GitHub didn't accept the token. Check it hasn't expired.");
        h.stub.route("/user/repos", LoopbackHttpStub::json("{}", 401));
        h.secrets[ActionsFeed::tokenName] = QStringLiteral("github_pat_11ABCDEFG0123456789");
        h.feed = std::make_unique<ActionsFeed>(h.feedContext("actions"), ActionsFeed::Seams{h.stub.url(QString())});
        auto *feed = static_cast<ActionsFeed *>(h.feed.get());
        ActionsSettings pane(h.paneContext("actions"));
        pane.show();
        feed->start();
        QTRY_COMPARE(pane.statusLabel()->text(), refused);
        QVERIFY(pane.refreshNote()->isHidden());

        h.wanted = wanted;
        const int asked = h.stub.totalRequests();
        pane.refreshButton()->click();
        QVERIFY(pane.refreshNote()->isVisible());
        QCOMPARE(pane.refreshNote()->text(), said);
        if (wanted) {
            // GitHub refuses again: the status line holds the outcome, the note goes.
            QTRY_VERIFY(pane.refreshNote()->isHidden());
            QVERIFY(h.stub.totalRequests() > asked);
        } else {
            QTest::qWait(100);
            QVERIFY(pane.refreshNote()->isVisible());
            QCOMPARE(h.stub.totalRequests(), asked);
        }
        QCOMPARE(pane.statusLabel()->text(), refused);
    }

    void jiraPane()
    {
        PaneHarness h;
        const QUrl base = h.stub.url(QString());
        h.feed = std::make_unique<JiraFeed>(h.feedContext("jira"), JiraFeed::Seams{[base](const QString &) { return base; }});
        auto *feed = static_cast<JiraFeed *>(h.feed.get());
        JiraSettings pane(h.paneContext("jira"));
        pane.show();
        QVERIFY(!pane.boardPicker()->isEnabled());
        QCOMPARE(pane.boardPicker()->currentText(), QStringLiteral("No boards yet"));
        QVERIFY(!pane.refreshButton()->isEnabled());
        QVERIFY(pane.statusLabel()->isHidden());
        PanePictures::save(&pane, "jira-pane-empty");

        h.secrets = {{JiraFeed::emailName, "jane@yourcompany.com"}, {JiraFeed::tokenName, "ATATT3xFfGF0abcdefghijklmnop"}};
        feed->credentialsChanged();
        h.settings->setJiraSite(QStringLiteral("yourcompany"));
        QCOMPARE(pane.statusLabel()->text(), QStringLiteral("Enter the site as yourcompany.atlassian.net."));
        h.settings->setJiraSite(QStringLiteral("HTTPS://YourCompany.atlassian.net/"));
        QVERIFY(pane.statusLabel()->isHidden());
        QVERIFY(pane.signingInNote()->isVisible());
        QVERIFY(pane.boardPicker()->isEnabled());

        h.stub.route("/rest/api/3/myself", LoopbackHttpStub::json(R"({"accountId":"me","displayName":"Jane Doe"})"));
        h.stub.route("/rest/agile/1.0/board", LoopbackHttpStub::json(
            R"({"values":[{"id":7,"name":"Team board","location":{"projectKey":"WEB"}},{"id":8,"name":"Ops"}],"isLast":true})"));
        h.stub.route("/rest/agile/1.0/board/7/configuration", LoopbackHttpStub::json(
            R"({"name":"Team board","type":"kanban","columnConfig":{"columns":[{"name":"To Do","statuses":[{"id":"1"}]},{"name":"Done","statuses":[{"id":"3"}]}]}})"));
        h.stub.route("/rest/agile/1.0/board/7/issue", LoopbackHttpStub::json(R"({"total":0,"issues":[]})"));
        h.settings->setJiraBoard(9);
        QCOMPARE(pane.boardPicker()->currentText(), QStringLiteral("Chosen board"));
        h.settings->setJiraBoard(7);
        feed->start();
        QTRY_VERIFY(feed->updatedAt());
        QCOMPARE(pane.statusLabel()->text(), QStringLiteral("Signed in as Jane Doe · 2 columns · updated now"));
        QCOMPARE(pane.boardPicker()->currentText(), QStringLiteral("Team board (WEB)"));
        QCOMPARE(pane.boardPicker()->itemText(0), QStringLiteral("Choose a board"));
        PanePictures::save(&pane, "jira-pane-working");

        h.stub.route("/rest/agile/1.0/board/7/issue", LoopbackHttpStub::json("{}", 404));
        feed->refreshNow();
        QTRY_VERIFY(feed->lastError());
        QCOMPARE(pane.statusLabel()->text(), QStringLiteral("This board no longer exists. Choose another under Apps → Jira Board."));
        PanePictures::save(&pane, "jira-pane-failed");
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(FeedPanesTest)
#include "FeedPanesTest.moc"
