#include "feeds/chess/ChessSettings.h"
#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "feeds/chess/ChessFeed.h"
#include "mainwindow/Screenshot.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/labels/StatusLabel.h"
#include "ChessFixtures.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The pane with a chess feed over the stub, its page wanted.
struct ChessPaneHarness {
    LoopbackHttpStub stub;
    QTemporaryDir folder;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<ChessFeed> feed;

    ChessPaneHarness()
    {
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, folder.path());
        FeedContext context;
        context.pageId = QStringLiteral("chess");
        context.settings = [this] { return settings.get(); };
        context.pageWanted = [] { return true; };
        feed = std::make_unique<ChessFeed>(context, ChessFeed::Options{stub.url(QString()), QString(), nullptr});
        stub.route(QStringLiteral("/pub/player/erik"), LoopbackHttpStub::json(ChessFixtures::profile));
        stub.route(QStringLiteral("/pub/player/erik/stats"), LoopbackHttpStub::json(ChessFixtures::stats));
        stub.route(QStringLiteral("/pub/player/erik/games"), LoopbackHttpStub::json(ChessFixtures::games));
        stub.route(QStringLiteral("/pub/player/erik/games/archives"), LoopbackHttpStub::json("{\"archives\":[]}"));
        stub.route(QStringLiteral("/pub/puzzle"), LoopbackHttpStub::json(ChessFixtures::puzzle));
    }
    PaneContext context() { return PaneContext{.pageId = QStringLiteral("chess"), .settings = *settings, .feed = feed.get()}; }
};

void picture(QWidget *pane, const QString &name)
{
    pane->resize(560, pane->sizeHint().height());
    QCoreApplication::processEvents();
    QVERIFY(!Screenshot::save(pane, name).isEmpty());
}
} // namespace

// The Chess pane: what it says for each kind of name and each state of the feed.
class ChessSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    // `failed` empty: no error line.
    void names_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("failed");
        QTest::addColumn<bool>("waiting");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("empty") << "" << false << false << false;
        QTest::newRow("padded") << "  Erik  " << false << true << true;
        QTest::newRow("at sign") << "@erik" << false << true << true;
        QTest::newRow("member address") << "https://www.chess.com/member/Erik" << false << true << true;
        QTest::newRow("dot") << "erik.b" << true << false << false;
        QTest::newRow("two characters") << "ab" << true << false << false;
        QTest::newRow("26 characters") << QString(26, QLatin1Char('e')) << true << false << false;
        QTest::newRow("a lone line break") << "\n" << true << false << false;
        QTest::newRow("spaces only") << "   " << false << false << false;
    }
    void names()
    {
        QFETCH(QString, typed);
        QFETCH(bool, failed);
        QFETCH(bool, waiting);
        QFETCH(bool, enabled);
        ChessPaneHarness h;
        ChessSettings pane(h.context());
        pane.show();
        // Every edit is written to the setting at once.
        if (typed.contains(u'\n'))
            h.settings->setChessUser(typed); // pasted: a line edit types no line break
        else
            QTest::keyClicks(pane.userField(), typed);
        QCOMPARE(h.settings->chessUser(), typed);
        QCOMPARE(pane.statusLabel()->isVisible(), failed);
        if (failed) {
            QCOMPARE(pane.statusLabel()->text(), QStringLiteral("That isn't a Chess.com username."));
            QCOMPARE(pane.statusLabel()->kind(), StatusKind::failed);
        }
        QCOMPARE(pane.waitingNote()->isVisible(), waiting);
        QCOMPARE(pane.refreshButton()->isEnabled(), enabled);
        if (QTest::currentDataTag() == QByteArrayLiteral("dot"))
            picture(&pane, QStringLiteral("chess-pane-invalid"));
        if (QTest::currentDataTag() == QByteArrayLiteral("padded"))
            picture(&pane, QStringLiteral("chess-pane-waiting"));
    }

    // Updated, then failed, then updated again; the puzzle toggle and Refresh Now.
    void feedStates()
    {
        FakeClock clock;
        ChessPaneHarness h;
        h.settings->setChessUser(QStringLiteral("Erik"));
        ChessSettings pane(h.context());
        pane.show();
        QCOMPARE(pane.userField()->text(), QStringLiteral("Erik"));
        QVERIFY(pane.puzzleToggle()->isChecked());
        h.feed->start();
        QTRY_VERIFY(h.feed->updatedAt());
        QVERIFY(pane.statusLabel()->isVisible());
        QVERIFY(pane.waitingNote()->isHidden());
        QCOMPARE(pane.statusLabel()->kind(), StatusKind::ok);
        QCOMPARE(pane.statusLabel()->text(), QStringLiteral("updated now \u00B7 Erik \u00B7 Blitz 1500"));
        picture(&pane, QStringLiteral("chess-pane-updated"));

        // The relative time moves on while the pane stays open.
        clock.advance(180);
        pane.hide();
        pane.show();
        QCOMPARE(pane.statusLabel()->text(), QStringLiteral("updated 3 minutes ago \u00B7 Erik \u00B7 Blitz 1500"));

        h.stub.route(QStringLiteral("/pub/player/erik/games"), LoopbackHttpStub::json("{}", 500));
        QTest::mouseClick(pane.refreshButton(), Qt::LeftButton);
        QTRY_VERIFY(h.feed->lastError());
        QCOMPARE(pane.statusLabel()->kind(), StatusKind::failed);
        QCOMPARE(pane.statusLabel()->text(), QStringLiteral("Chess.com answered 500. Quillmor tries again in a few minutes."));
        picture(&pane, QStringLiteral("chess-pane-failed"));

        pane.puzzleToggle()->click();
        QCOMPARE(h.settings->chessPuzzle(), false);
        h.settings->setChessPuzzle(true);
        QVERIFY(pane.puzzleToggle()->isChecked());
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(ChessSettingsTest)
#include "ChessSettingsTest.moc"
