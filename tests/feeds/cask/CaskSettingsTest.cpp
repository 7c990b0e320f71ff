/*
 * Offscreen widget tests of the whisky settings pane and its bottle list, built over a CaskHarness
 * feed whose loopback stub answers balance and price requests. CaskPaneScene supplies application
 * settings in a temporary folder and routes the pane's secret reads and writes to the harness key.
 * It also creates the feed before the pane. Most tests write the bottle or cache file, build the
 * pane, show it where timers or visibility matter, and check labels, buttons, spinners and stub
 * request counts. The static text builders estimate and summary are checked from data tables, and
 * every test runs under a time scale set in init and removed in cleanup.
 */
#include "feeds/cask/CaskBottlesPane.h"
#include "feeds/cask/CaskFeed.h"
#include "feeds/cask/CaskSettings.h"
#include "CaskHarness.h"
#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "design/SymbolView.h"
#include "support/PanePictures.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/FormSection.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/Footnote.h"
#include "views/labels/Spinner.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/CredentialRow.h"
#include "views/rows/RemoveMark.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace CaskFixture;

using CaskEntryOption = std::optional<CaskCache::Entry>;
// Registers both types so the summary rows can carry them as QTest columns.
Q_DECLARE_METATYPE(CaskBottle)
Q_DECLARE_METATYPE(CaskEntryOption)

namespace {
// The settings and the secret the pane is given, over a harness's feed.
struct CaskPaneScene {
    // Harness with the feed, stub, key and files the pane works against.
    CaskHarness h;
    // Declared before settings, so the folder exists when the settings are built from its path.
    QTemporaryDir settingsFolder;
    // The secret store reads nothing and reports every write as kept in the store.
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(
        SettingsSecrets{[] { return std::optional<QString>(); }, [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
        settingsFolder.path());
    // Passed on as secretsInFiles, which picks the footer's keyring or private-file sentence.
    bool inFiles = false;
    // Paths the pane's reveal seam was given, in order.
    QStringList revealed;

    PaneContext context()
    {
        PaneContext context{QStringLiteral("cask"), *settings};
        // Only the "whiskystats" name reaches the harness key; other names read empty and writes
        // to them are dropped.
        context.secret = [this](const QString &name) { return name == u"whiskystats" ? h.key : QString(); };
        context.setSecret = [this](const QString &name, const QString &value) {
            if (name == u"whiskystats")
                h.key = value;
        };
        context.secretsInFiles = inFiles;
        // Null until the feed has been made, so pane() makes it before calling this.
        context.feed = h.feed.get();
        return context;
    }
    std::unique_ptr<CaskSettings> pane()
    {
        // Makes the feed lazily, so a test can write files or set the key before the feed reads
        // them.
        if (!h.feed)
            h.make();
        return std::make_unique<CaskSettings>(context(), CaskBottlesPane::Seams{[this](const QString &path) { revealed << path; }});
    }
};

QStringList caskFooters(const QWidget *pane)
{
    // One string per FormSection in child order, empty for a section without a footer, so indexes
    // keep matching sections.
    QStringList texts;
    for (const FormSection *section : pane->findChildren<FormSection *>())
        texts.append(section->footer() ? section->footer()->text() : QString());
    return texts;
}

CaskCache::Entry caskPriced(double value, const QDateTime &at)
{
    // A priced entry for WB1 with a market value and time, with no error set.
    CaskCache::Entry entry;
    entry.pricing = WhiskyStats::Pricing{};
    entry.pricing->whiskyId = QStringLiteral("WB1");
    entry.pricing->marketValue = value;
    entry.pricedAt = at;
    return entry;
}

QAbstractButton *caskButton(QMessageBox *box, const QString &text)
{
    // Returns the first box button whose text matches exactly, or null when none does.
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// The whisky settings offscreen against the stub: the key and its balance reads, the credits
// section, the bottle rows and what changes the list.
class CaskSettingsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // The UK English locale fixes the date and number forms the tests compare.
        ViewTestLook::apply();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    }
    // Each test gets its own time scale, which cleanup removes before the next test builds one.
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.05); }
    void cleanup() { m_scale.reset(); }

    // Without a key nothing that spends credits can start; import and the file stay usable.
    // A balance read earlier stays on show after the key is gone.
    void emptyKey()
    {
        CaskPaneScene scene;
        scene.h.key.clear();
        scene.h.write(QStringLiteral("cask.json"), caskBottlesFile(R"([{"id":"A","whiskyId":"WB1","name":"One"}])"));
        const auto pane = scene.pane();
        CaskBottlesPane *bottles = pane->bottles();
        QVERIFY(!bottles->addButton()->isEnabled());
        QVERIFY(bottles->importButton()->isEnabled());
        QVERIFY(bottles->fileButton()->isEnabled());
        QCOMPARE(bottles->rows().size(), 1);
        // The row's fetch action and the unpriced button stay visible but disabled without a key.
        QVERIFY(!bottles->rows().first().fetchNow->isEnabled());
        QVERIFY(bottles->fetchUnpricedButton()->isVisibleTo(pane.get()));
        QVERIFY(!bottles->fetchUnpricedButton()->isEnabled());
        QVERIFY(pane->noBalance()->isVisibleTo(pane.get()));
        QCOMPARE(pane->noBalance()->text(), QStringLiteral("Add the key to see your credits."));
        QVERIFY(!pane->usedRow()->isVisibleTo(pane.get()));
        QCOMPARE(caskFooters(pane.get()).first(),
                 QStringLiteral("Needs a Whiskystats membership with Data API credits. Kept in this computer's keyring."));

        scene.h.key = QStringLiteral("ws-key");
        pane->showState();
        // With a key but nothing read yet the balance line changes wording; showing the pane
        // starts the read.
        QCOMPARE(pane->noBalance()->text(), QStringLiteral("Credits not read yet."));
        pane->show();
        QTRY_VERIFY(pane->usedRow()->isVisible());
        // Clearing the key again keeps the balance already read, 10 of 1000, on screen.
        scene.h.key.clear();
        pane->showState();
        QVERIFY(pane->usedRow()->isVisible());
        QCOMPARE(pane->usedLabel()->text(), QStringLiteral("10 of 1000 · 990 left"));
    }

    // The balance line: a bar that never runs past full or below empty, and the cycle only
    // when the balance has one.
    void usedRow_data()
    {
        QTest::addColumn<int>("usage");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<int>("barMaximum");
        QTest::addColumn<int>("barValue");
        QTest::addColumn<QString>("text");
        // Over the limit the bar is held at its maximum and 0 is left; a zero limit gives the bar
        // a range of 1 with value 0; a cycle adds the day in the locale's short form.
        QTest::newRow("over the limit") << 620 << 500 << QString() << 500 << 500 << "620 of 500 · 0 left";
        QTest::newRow("limit 0") << 3 << 0 << QString() << 1 << 0 << "3 of 0 · 0 left";
        QTest::newRow("with a cycle") << 120 << 500 << "2026-03-31" << 500 << 120 << "120 of 500 · 380 left until 31 Mar";
    }
    void usedRow()
    {
        QFETCH(int, usage);
        QFETCH(int, limit);
        QFETCH(QString, cycle);
        QFETCH(int, barMaximum);
        QFETCH(int, barValue);
        QFETCH(QString, text);
        FakeClock clock(QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC));
        CaskPaneScene scene;
        QString body = QStringLiteral(R"({"credit_usage":%1,"credit_limit":%2)").arg(usage).arg(limit);
        if (!cycle.isEmpty())
            body += QStringLiteral(R"(,"credit_cycle":"%1")").arg(cycle);
        // The closing brace goes on after the optional cycle field.
        scene.h.stub.route(kCredits, LoopbackHttpStub::json(body.toUtf8() + "}"));
        const auto pane = scene.pane();
        pane->show();
        QTRY_VERIFY(pane->usedRow()->isVisible());
        QCOMPARE(pane->usedBar()->maximum(), barMaximum);
        QCOMPARE(pane->usedBar()->value(), barValue);
        QCOMPARE(pane->usedLabel()->text(), text);
    }

    void estimate_data()
    {
        QTest::addColumn<int>("whiskies");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("cost");
        QTest::addColumn<QString>("text");
        // 10 × 17 × 30 / 11 = 463.6, shown as 464; 1 × 10 × 30 / 7 = 42.9, shown as 43 with
        // "bottle" in the singular; no whiskies gives the nothing-spent sentence whatever the days
        // and cost.
        QTest::newRow("ten, lots on, 463.6 rounds up")
            << 10 << 11 << 17 << "Each bottle is refreshed every 11 days: about 464 credits a month for 10 bottles.";
        QTest::newRow("one bottle, no plural") << 1 << 7 << 10 << "Each bottle is refreshed every 7 days: about 43 credits a month for 1 bottle.";
        QTest::newRow("none") << 0 << 7 << 17 << "No bottles yet: nothing is spent.";
    }
    void estimate()
    {
        QFETCH(int, whiskies);
        QFETCH(int, days);
        QFETCH(int, cost);
        QFETCH(QString, text);
        QCOMPARE(CaskSettings::estimate(whiskies, days, cost), text);
    }

    // Rows sharing a Whisky ID count once in the estimate and the fetch button, and all of
    // them turn while it is priced; the lots switch sets the cost everywhere but the footer.
    void sharedWhiskyAndLots()
    {
        CaskPaneScene scene;
        scene.h.write(QStringLiteral("cask.json"), caskBottlesFile(R"([{"id":"A","whiskyId":"WB7","name":"Seven"},
            {"id":"B","whiskyId":"WB7","name":"Seven again"},{"id":"C","whiskyId":"WB7","name":"Seven once more"}])"));
        const auto pane = scene.pane();
        pane->show();
        CaskBottlesPane *bottles = pane->bottles();
        QCOMPARE(bottles->rows().size(), 3);
        // Three rows with one Whisky ID count as 1 bottle at 17 credits, the 7 for lots included.
        QVERIFY(pane->estimateLabel()->text().endsWith(QStringLiteral("credits a month for 1 bottle.")));
        QCOMPARE(bottles->fetchUnpricedButton()->text(), QStringLiteral("Fetch Prices for 1 Without (17 credits)"));
        QCOMPARE(bottles->rows().at(1).fetchNow->text(), QStringLiteral("Fetch Prices Now (17 credits)"));
        QCOMPARE(pane->lotsSwitch()->text(), QStringLiteral("Also fetch upcoming auction lots (7 credits a bottle)"));
        QVERIFY(pane->lotsSwitch()->isChecked());

        // Clicking the switch writes lots false to the cache and its file at once, and every price
        // button drops to 10 credits.
        pane->lotsSwitch()->click();
        QCOMPARE(scene.h.feed->cache().lots, std::optional<bool>(false));
        QVERIFY(scene.h.read(QStringLiteral("cask-cache.json")).contains("\"lots\":false"));
        QCOMPARE(bottles->rows().at(0).fetchNow->text(), QStringLiteral("Fetch Prices Now (10 credits)"));
        QCOMPARE(bottles->fetchUnpricedButton()->text(), QStringLiteral("Fetch Prices for 1 Without (10 credits)"));
        QCOMPARE(caskFooters(pane.get()).at(1),
                 QStringLiteral("Prices cost 10 credits, a search 1. Refreshes are spread over the month so the credits last."));

        // A held answer keeps the price request open until release, so the busy state can be read
        // while it lasts.
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json(R"({"market_value":80})");
        held.hold = true;
        scene.h.stub.route(kPricing, held);
        bottles->rows().at(2).fetchNow->trigger();
        QCOMPARE(scene.h.feed->busy(), std::optional<QString>(QStringLiteral("WB7")));
        // Every row with WB7 shows a spinner, not only the one triggered.
        for (const CaskBottlesPane::Row &row : bottles->rows())
            QVERIFY(row.spinner->isVisible());
        QVERIFY(pane->fetching()->isVisible());
        QCOMPARE(pane->fetching()->text(), QStringLiteral("Fetching WB7…"));
        QVERIFY(!bottles->rows().at(0).fetchNow->isEnabled());
        QVERIFY(!bottles->fetchUnpricedButton()->isEnabled());
        PanePictures::save(pane.get(), QStringLiteral("cask-pane-fetching"));
        QTRY_COMPARE(scene.h.stub.requests(kPricing), 1);
        // After release WB7 is priced and nothing is left unpriced, so the unpriced button hides.
        scene.h.stub.release(kPricing);
        QTRY_VERIFY(!scene.h.feed->busy());
        QVERIFY(!bottles->rows().at(0).spinner->isVisible());
        QVERIFY(!bottles->fetchUnpricedButton()->isVisible());
    }

    // A run over every unpriced whisky shows its progress in place of the button.
    void batchReplacesButton()
    {
        CaskPaneScene scene;
        scene.h.write(QStringLiteral("cask.json"), caskBottlesFile(R"([{"id":"A","whiskyId":"WB1"},{"id":"B","whiskyId":"WB2"}])"));
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json(R"({"market_value":80})");
        held.hold = true;
        scene.h.stub.route(kPricing, held);
        const auto pane = scene.pane();
        pane->show();
        CaskBottlesPane *bottles = pane->bottles();
        // Two whiskies at 17 credits each give 34.
        QCOMPARE(bottles->fetchUnpricedButton()->text(), QStringLiteral("Fetch Prices for 2 Without (34 credits)"));
        bottles->fetchUnpricedButton()->click();
        QVERIFY(bottles->batchRow()->isVisible());
        QVERIFY(!bottles->fetchUnpricedButton()->isVisible());
        QCOMPARE(bottles->batchText()->text(), QStringLiteral("0 of 2"));
        QCOMPARE(bottles->batchBar()->maximum(), 2);
        // Each price request is held and released in turn, so the progress can be read at 0 of 2
        // and 1 of 2.
        QTRY_COMPARE(scene.h.stub.requests(kPricing), 1);
        scene.h.stub.release(kPricing);
        QTRY_COMPARE(bottles->batchText()->text(), QStringLiteral("1 of 2"));
        QCOMPARE(bottles->batchBar()->value(), 1);
        QTRY_COMPARE(scene.h.stub.requests(kPricing), 2);
        scene.h.stub.release(kPricing);
        // After the last release the progress row hides, and the button stays hidden with nothing
        // left unpriced.
        QTRY_VERIFY(!bottles->batchRow()->isVisible());
        QVERIFY(!bottles->fetchUnpricedButton()->isVisible());
    }

    // The editor's bottle takes the place of the bottle with its id or goes to the end; a
    // whisky already priced is not priced again; removal takes only the rows with its id.
    void saveAndRemove()
    {
        CaskPaneScene scene;
        scene.h.write(QStringLiteral("cask.json"), caskBottlesFile(R"([{"id":"A","whiskyId":"WB1","name":"One"},
            {"id":"B","whiskyId":"WB2","name":"Two"},{"id":"C","whiskyId":"WB1","name":"One more"}])"));
        // WB1 already has a price in the cache, so saving a bottle with that ID starts no refresh.
        scene.h.write(QStringLiteral("cask-cache.json"),
                      R"({"entries":{"WB1":{"pricing":{"whiskyId":"WB1","history":[]},"pricedAt":1770000000}}})");
        const auto pane = scene.pane();
        CaskBottlesPane *bottles = pane->bottles();
        CaskFeed &feed = *scene.h.feed;

        // B keeps index 1 and moves to WB1; the list stays at three bottles.
        bottles->saveBottle(CaskBottle{QStringLiteral("B"), QStringLiteral("WB1"), QStringLiteral("Two renamed"), 2, 45.5, std::nullopt});
        QCOMPARE(feed.bottles().at(1).name, QStringLiteral("Two renamed"));
        QCOMPARE(feed.bottles().size(), 3);
        QVERIFY(!feed.busy());
        QCOMPARE(bottles->rows().at(1).name->text(), QStringLiteral("Two renamed"));

        // D is a new id and goes to the end; WB9 has no price, so a refresh starts at once.
        bottles->saveBottle(CaskBottle{QStringLiteral("D"), QStringLiteral("WB9"), QStringLiteral("Nine"), 1, std::nullopt, std::nullopt});
        QCOMPARE(feed.bottles().last().id, QStringLiteral("D"));
        QCOMPARE(feed.busy(), std::optional<QString>(QStringLiteral("WB9")));
        QTRY_VERIFY(!feed.busy());

        bottles->rows().at(0).remove->click();
        QMessageBox *question = bottles->removal();
        QVERIFY(question);
        QCOMPARE(question->text(), QStringLiteral("Remove One?"));
        QCOMPARE(question->informativeText(), QStringLiteral("The bottle, with what you paid and when, is deleted from Divive Zudirizad."));
        // Cancel leaves all four bottles; Remove then takes only A, while C, which shares WB1,
        // stays.
        caskButton(question, QStringLiteral("Cancel"))->click();
        QCOMPARE(feed.bottles().size(), 4);
        bottles->rows().at(0).remove->click();
        caskButton(bottles->removal(), QStringLiteral("Remove"))->click();
        QStringList ids;
        for (const CaskBottle &bottle : feed.bottles())
            ids << bottle.id;
        QCOMPARE(ids, (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")}));
        QVERIFY(!bottles->saveErrorLine()->isVisible());
    }

    // A list that cannot be written says why until the next save that works; a collection file
    // that does not read is shown on top of the list.
    void saveFailureAndFileError()
    {
        CaskPaneScene scene;
        const auto pane = scene.pane();
        pane->show();
        CaskBottlesPane *bottles = pane->bottles();
        // With no bottles file yet, the file button is disabled and the empty label shows.
        QVERIFY(!bottles->fileButton()->isEnabled());
        QVERIFY(bottles->emptyLabel()->isVisible());
        // A file where the folder should be: the folder cannot be made.
        QFile blocker(scene.h.folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        bottles->saveBottle(caskBottle(QStringLiteral("WB1")));
        QVERIFY(bottles->saveErrorLine()->isVisible());
        QVERIFY(bottles->saveErrorLine()->text().startsWith(QStringLiteral("Could not save: the folder ")));
        // Once the blocking file is gone the next save works and hides the error line; the file
        // now exists, so the file button reveals bottlesPath.
        QVERIFY(blocker.remove());
        bottles->saveBottle(caskBottle(QStringLiteral("WB1")));
        QVERIFY(!bottles->saveErrorLine()->isVisible());
        QVERIFY(bottles->fileButton()->isEnabled());
        bottles->fileButton()->click();
        QCOMPARE(scene.revealed, QStringList{scene.h.feed->bottlesPath()});

        // A bottle without an id makes the file fail to read; reloadBottles shows it in the file
        // error line, prefixed with the file name.
        scene.h.write(QStringLiteral("cask.json"), "{\"bottles\":[{\"name\":\"no id\"}]}");
        scene.h.feed->reloadBottles();
        QVERIFY(bottles->fileErrorLine()->isVisible());
        QVERIFY(bottles->fileErrorLine()->text().startsWith(QStringLiteral("cask.json: ")));
    }

    // Coming on screen reads the balance after the pause; a saved key reads it at once and
    // again after the pause; changes within the pause give one keyed read after the last.
    void keyReads()
    {
        CaskPaneScene scene;
        const auto pane = scene.pane();
        pane->show();
        // Showing the pane starts the key pause; one balance read follows when it ends.
        QVERIFY(pane->keyPauseRunning());
        QTRY_COMPARE(scene.h.stub.requests(kCredits), 1);
        QTRY_VERIFY(!pane->keyPauseRunning());

        // Hidden at once after the save: the keyed read goes with the pane, the first stays.
        scene.h.key = QStringLiteral("ws-key-2");
        Q_EMIT pane->keyRow()->changed();
        QVERIFY(pane->keyPauseRunning());
        pane->hide();
        QVERIFY(!pane->keyPauseRunning());
        // The second read is the one made at once on the change; the read after the pause was
        // dropped with the hide.
        QTRY_COMPARE(scene.h.stub.requests(kCredits), 2);

        pane->show();
        // Showing again reads after the pause: the third read.
        QTRY_COMPARE(scene.h.stub.requests(kCredits), 3);
        QTRY_VERIFY(!pane->keyPauseRunning());
        Q_EMIT pane->keyRow()->changed();
        Q_EMIT pane->keyRow()->changed();
        // Each change reads at once (reads 4 and 5), and the pause, restarted by the second
        // change, gives one read after it (6).
        QTRY_COMPARE(scene.h.stub.requests(kCredits), 6);
        QTRY_VERIFY(!pane->keyPauseRunning());
        // Three pauses pass with no further read, and the last request carries the changed key.
        QTest::qWait(Timing::msecs(CaskSettings::keyPauseSeconds * 3));
        QCOMPARE(scene.h.stub.requests(kCredits), 6);
        QCOMPARE(scene.h.stub.received().last().header("Authorization"), QByteArray("Bearer ws-key-2"));

        // A refused key marks the row and shows why; the file backend says where it is kept.
        scene.h.stub.route(kCredits, LoopbackHttpStub::json("{}", 401));
        Q_EMIT pane->keyRow()->changed();
        QTRY_VERIFY(pane->keyStatus()->isVisible());
        QCOMPARE(pane->keyStatus()->text(), QStringLiteral("Whiskystats refused the key."));
        // The row marks the failure through either its failed label or its mark view.
        QVERIFY(pane->keyRow()->failedLabel()->isVisible() || pane->keyRow()->markView()->isVisible());
        QVERIFY(!pane->fetching()->isVisible());
        PanePictures::save(pane.get(), QStringLiteral("cask-pane-refused"));
        scene.inFiles = true;
        // A second pane built with secretsInFiles set shows the file sentence in its first footer.
        CaskSettings filed(scene.context());
        QVERIFY(caskFooters(&filed).first().endsWith(QStringLiteral("Kept in a private file on this computer.")));
    }

    // The row's second line.
    void summary_data()
    {
        QTest::addColumn<CaskBottle>("bottle");
        QTest::addColumn<CaskEntryOption>("entry");
        QTest::addColumn<QString>("text");
        const QDateTime march5 = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC);
        // 120.4 shows as €120 and 99.5 as €100, so values are rounded to whole euros. Without a
        // market value the latest average is shown. An error follows the prices when both exist
        // and stands alone when nothing was priced, and no entry reads "no prices yet". The date
        // is pricedAt in the locale's short form.
        QTest::newRow("paid and worth") << CaskBottle{QStringLiteral("x"), QStringLiteral("WB1"), QStringLiteral("One"), 2, 80.0, std::nullopt}
                                        << CaskEntryOption(caskPriced(120.4, march5))
                                        << "WB1 · 2× · paid €80 · worth €120 · prices of 5 Mar";
        QTest::newRow("no entry") << caskBottle(QStringLiteral("WB2")) << CaskEntryOption() << "WB2 · 1× · no prices yet";
        CaskCache::Entry failed;
        failed.error = QStringLiteral("Whiskystats does not know this whisky.");
        QTest::newRow("failed, never priced") << caskBottle(QStringLiteral("WB3")) << CaskEntryOption(failed)
                                              << "WB3 · 1× · Whiskystats does not know this whisky.";
        CaskCache::Entry average = caskPriced(0, march5);
        average.pricing->marketValue.reset();
        average.pricing->latestAvg = 99.5;
        average.error = QStringLiteral("Whiskystats is busy.");
        QTest::newRow("latest average, then a failure") << caskBottle(QStringLiteral("WB4"), 3) << CaskEntryOption(average)
                                                        << "WB4 · 3× · worth €100 · prices of 5 Mar · Whiskystats is busy.";
    }
    void summary()
    {
        QFETCH(CaskBottle, bottle);
        QFETCH(CaskEntryOption, entry);
        QFETCH(QString, text);
        QCOMPARE(CaskSettings::summary(bottle, entry), text);
    }

private:
    // The per-test time scale; a pointer so init and cleanup can make and drop it around each
    // test.
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(CaskSettingsTest)
#include "CaskSettingsTest.moc"
