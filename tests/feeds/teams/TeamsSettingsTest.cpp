#include "feeds/teams/TeamsSettings.h"

#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "design/DesignKit.h"
#include "design/SymbolView.h"
#include "feeds/FeedHosts.h"
#include "feeds/teams/TeamsFeed.h"
#include "support/FakeSchemeHandlers.h"
#include "support/LoopbackHttpStub.h"
#include "support/PanePictures.h"
#include "support/TestMain.h"
#include "views/labels/StatusLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

QCoro::Task<QList<CalOccurrence>> paneNoEvents(QDateTime, QDateTime, QStringList)
{
    co_return QList<CalOccurrence>{};
}

// The pane over its own settings, a feed that reads no calendars, and three calendars of
// two accounts (one of them not an address).
struct PaneHarness {
    QTemporaryDir dir;
    std::unique_ptr<AppSettings> settings;
    FakeSchemeHandlers schemes;
    std::unique_ptr<TeamsFeed> feed;
    bool access = true;
    QList<CalendarSource::CalInfo> calendars{
        {QStringLiteral("/c/work"), QStringLiteral("Work"), QStringLiteral("me@fabrikam.com"), {0.2, 0.5, 0.9}},
        {QStringLiteral("/c/team"), QStringLiteral("Team"), QStringLiteral("me@fabrikam.com"), {0.9, 0.3, 0.1}},
        {QStringLiteral("/c/home"), QStringLiteral("Home"), QStringLiteral("calendars"), {0.3, 0.7, 0.3}},
    };

    PaneHarness()
    {
        SettingsSecrets none{[] { return std::optional<QString>(); },
                             [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }};
        settings = std::make_unique<AppSettings>(none, dir.path());
        FeedContext context;
        context.pageId = QStringLiteral("teams");
        context.settings = [this] { return settings.get(); };
        context.openUrl = [](const QUrl &) { return true; };
        TeamsFeed::Seams seams;
        seams.calendarAccess = [] { return true; };
        seams.occurrences = &paneNoEvents;
        seams.handlers = &schemes;
        feed = std::make_unique<TeamsFeed>(context, seams);
        // Lookups go nowhere but to a closed loopback port.
        QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac"))
            .setValue(QLatin1String(FeedHosts::microsoftSignIn.key), QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()));
    }
    ~PaneHarness()
    {
        QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac")).remove(QLatin1String(FeedHosts::microsoftSignIn.key));
    }
    std::unique_ptr<TeamsSettings> pane()
    {
        auto made = std::make_unique<TeamsSettings>(*settings, feed.get(),
                                                    TeamsSettings::Seams{[this] { return access; }, [this] { return calendars; }});
        made->show();
        return made;
    }
    void contacts(int count)
    {
        QList<TeamsContact> list;
        for (int i = 0; i < count; ++i) {
            TeamsContact c;
            c.name = QStringLiteral("P%1").arg(i);
            c.email = QStringLiteral("p%1@x.com").arg(i);
            list << c;
        }
        settings->setTeamsContacts(list);
    }
};

QToolButton *paneButton(QWidget *block, const QString &help)
{
    for (QToolButton *b : block->findChildren<QToolButton *>()) {
        if (b->toolTip() == help)
            return b;
    }
    return nullptr;
}

} // namespace

class TeamsSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Eight contacts at most; the ends cannot move past themselves.
    void speedDial()
    {
        PaneHarness h;
        h.contacts(8);
        auto pane = h.pane();
        QVERIFY(!pane->addButton()->isEnabled());
        QVERIFY(!paneButton(pane->contactBlock(0), QStringLiteral("Move up"))->isEnabled());
        QVERIFY(paneButton(pane->contactBlock(0), QStringLiteral("Move down"))->isEnabled());
        QVERIFY(!paneButton(pane->contactBlock(7), QStringLiteral("Move down"))->isEnabled());
        paneButton(pane->contactBlock(0), QStringLiteral("Move down"))->click();
        QCOMPARE(h.settings->teamsContacts().at(0).name, QStringLiteral("P1"));
        QCOMPARE(h.settings->teamsContacts().at(1).name, QStringLiteral("P0"));
        paneButton(pane->contactBlock(3), QStringLiteral("Remove"))->click();
        QCOMPARE(h.settings->teamsContacts().size(), 7);
        QVERIFY(pane->addButton()->isEnabled());
        QTest::keyClicks(pane->contactBlock(0)->findChild<QLineEdit *>(QStringLiteral("email")), QStringLiteral(" x"));
        pane->contactBlock(1)->findChild<QLineEdit *>(QStringLiteral("account"))->setText(QStringLiteral("me@fabrikam.com"));
        QTRY_VERIFY(pane->contactBlock(0)->isVisible());
        PanePictures::save(pane.get(), QStringLiteral("teams-pane"));

        h.contacts(1);
        auto single = h.pane();
        QVERIFY(!paneButton(single->contactBlock(0), QStringLiteral("Move up"))->isEnabled());
        QVERIFY(!paneButton(single->contactBlock(0), QStringLiteral("Move down"))->isEnabled());
    }

    // A new contact shows nothing; a typed address without its lookup shows the wait; the
    // warnings follow what is typed.
    void contactStatus()
    {
        PaneHarness h;
        auto pane = h.pane();
        pane->addContact();
        QWidget *block = pane->contactBlock(0);
        for (const char *name : {"emailWarning", "tenantFound", "tenantNone", "tenantLooking", "accountWarning"})
            QVERIFY2(!block->findChild<QWidget *>(QLatin1String(name))->isVisibleTo(block), name);
        QTest::keyClicks(block->findChild<QLineEdit *>(QStringLiteral("email")), QStringLiteral("ann@contoso"));
        QVERIFY(block->findChild<QWidget *>(QStringLiteral("emailWarning"))->isVisibleTo(block));
        QCOMPARE(h.settings->teamsContacts().first().email, QStringLiteral("ann@contoso"));
        block->findChild<QLineEdit *>(QStringLiteral("account"))->setText(QStringLiteral("me at"));
        QVERIFY(block->findChild<QWidget *>(QStringLiteral("accountWarning"))->isVisibleTo(block));
        // The lookup goes to a closed port: no entry, so the wait stays.
        block->findChild<QLineEdit *>(QStringLiteral("account"))->setText(QStringLiteral("me@northwind.invalid"));
        QVERIFY(block->findChild<QWidget *>(QStringLiteral("tenantLooking"))->isVisibleTo(block));
        QVERIFY(!block->findChild<QWidget *>(QStringLiteral("accountWarning"))->isVisibleTo(block));
        QTRY_VERIFY(!h.feed->isLooking(QStringLiteral("northwind.invalid")));
        QVERIFY(block->findChild<QWidget *>(QStringLiteral("tenantLooking"))->isVisibleTo(block));
    }

    // Each state of a "Call from" account shows its own mark, and only that one: the
    // organisation found, a domain without one, a lookup under way, a text that is no address.
    void accountStatusMarks_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("shown"); // the mark's object name; empty: none
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("help");
        const int green = int(DesignKit::ColorRole::green);
        const int orange = int(DesignKit::ColorRole::orange);
        QTest::newRow("none") << QString() << QString() << QString() << 0 << QString();
        QTest::newRow("organisation found") << "me@Fabrikam.com" << "tenantFound" << "checkmark.circle.fill" << green
                                            << "Microsoft 365 organisation found";
        QTest::newRow("no organisation") << "me@northwind.com" << "tenantNone" << "exclamationmark.triangle.fill" << orange
                                         << "Not a Microsoft 365 organisation; Teams uses its current account";
        QTest::newRow("looking") << "me@slow.com" << "tenantLooking" << QString() << 0 << QString();
        QTest::newRow("not an address") << "me at fabrikam" << "accountWarning" << "exclamationmark.triangle.fill" << orange
                                        << "Not an e-mail address";
    }
    void accountStatusMarks()
    {
        QFETCH(QString, account);
        QFETCH(QString, shown);
        QFETCH(QString, symbol);
        QFETCH(int, role);
        QFETCH(QString, help);
        PaneHarness h;
        LoopbackHttpStub stub;
        QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac"))
            .setValue(QLatin1String(FeedHosts::microsoftSignIn.key), stub.url(QString()));
        stub.route("/fabrikam.com/v2.0/.well-known/openid-configuration",
                   LoopbackHttpStub::json("{\"issuer\":\"https://login.microsoftonline.com/72f988bf-86f1-41af-91ab-2d7cd011db47/v2.0\"}"));
        stub.route("/northwind.com/v2.0/.well-known/openid-configuration", LoopbackHttpStub::json("{}", 404));
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json("{}", 404);
        held.hold = true;
        stub.route("/slow.com/v2.0/.well-known/openid-configuration", held);
        auto pane = h.pane();
        pane->addContact();
        QWidget *block = pane->contactBlock(0);
        block->findChild<QLineEdit *>(QStringLiteral("account"))->setText(account);
        const QStringList marks{"tenantFound", "tenantNone", "tenantLooking", "accountWarning"};
        const auto visible = [&] {
            QStringList names;
            for (const QString &name : marks) {
                if (block->findChild<QWidget *>(name)->isVisibleTo(block))
                    names << name;
            }
            return names;
        };
        if (shown == u"tenantLooking")
            QTRY_COMPARE(stub.requests("/slow.com/v2.0/.well-known/openid-configuration"), 1);
        else if (!account.isEmpty() && shown != u"accountWarning")
            QTRY_VERIFY(!h.feed->tenants().isEmpty());
        QCOMPARE(visible(), shown.isEmpty() ? QStringList() : QStringList{shown});
        if (shown.isEmpty())
            return;
        QWidget *mark = block->findChild<QWidget *>(shown);
        if (symbol.isEmpty()) {
            auto *busy = qobject_cast<QProgressBar *>(mark);
            QVERIFY(busy);
            QCOMPARE(busy->maximum(), 0); // turning, no amount
            return;
        }
        auto *view = qobject_cast<SymbolView *>(mark);
        QVERIFY(view);
        QCOMPARE(view->symbol(), symbol);
        QCOMPARE(int(view->colorRole()), role);
        QCOMPARE(view->toolTip(), help);
    }

    // All calendars on is stored as none chosen; one off stores the others.
    void calendarChoice()
    {
        PaneHarness h;
        auto pane = h.pane();
        QList<QCheckBox *> toggles = pane->calendarToggles();
        QCOMPARE(toggles.size(), 3);
        QVERIFY(toggles.at(0)->isChecked() && toggles.at(1)->isChecked() && toggles.at(2)->isChecked());
        // The title is the toggle's; the account beside it is secondary.
        QCOMPARE(toggles.at(0)->text(), QStringLiteral("Work"));
        const auto *source = toggles.at(0)->parentWidget()->findChild<QLabel *>(QStringLiteral("calendarSource"));
        QVERIFY(source && source->isVisible());
        QCOMPARE(source->text(), QStringLiteral("me@fabrikam.com"));
        QCOMPARE(source->palette().color(QPalette::WindowText), DesignKit::color(DesignKit::ColorRole::secondaryLabel));
        toggles.at(1)->click();
        QTRY_COMPARE(h.settings->teamsCalendars(), (QStringList{"/c/work", "/c/home"}));
        toggles = pane->calendarToggles();
        QVERIFY(!toggles.at(1)->isChecked());
        toggles.at(1)->click();
        QTRY_VERIFY(h.settings->teamsCalendars().isEmpty());
        // The accounts of the "Call from" menu: addresses only, each once.
        QCOMPARE(pane->accounts(), QStringList{"me@fabrikam.com"});
        pane->addContact();
        auto *menuButton = pane->contactBlock(0)->findChild<QToolButton *>(QStringLiteral("accounts"));
        QVERIFY(menuButton);
        // A symbol, not a word; the word is what a screen reader says.
        QVERIFY(menuButton->text().isEmpty());
        QVERIFY(!menuButton->icon().isNull());
        QCOMPARE(menuButton->toolButtonStyle(), Qt::ToolButtonIconOnly);
        QCOMPARE(menuButton->accessibleName(), QStringLiteral("Accounts"));
        QCOMPARE(menuButton->toolTip(), QStringLiteral("Your accounts on this computer"));
        menuButton->menu()->actions().last()->trigger();
        QCOMPARE(h.settings->teamsContacts().first().account, QStringLiteral("me@fabrikam.com"));

        h.access = false;
        auto without = h.pane();
        QVERIFY(without->calendarToggles().isEmpty());
        // Calendars here are files the user picks: no permission to grant, a place to pick them.
        const auto *hint = without->findChild<QLabel *>(QStringLiteral("noCalendars"));
        QVERIFY(hint && hint->isVisible());
        QVERIFY2(!hint->text().contains(QStringLiteral("access")), qPrintable(hint->text()));
        QVERIFY(hint->text().contains(QStringLiteral("Cube Cards → Calendar")));
        QVERIFY(without->accounts().isEmpty());
        without->addContact();
        QVERIFY(!without->contactBlock(0)->findChild<QToolButton *>(QStringLiteral("accounts")));
    }

    // The switch's sentence wraps on a label of its own; a click on it switches as one on the box.
    void allMeetingsSentenceSwitches()
    {
        PaneHarness h;
        auto pane = h.pane();
        QCheckBox *box = pane->allMeetingsToggle();
        const bool before = h.settings->teamsAllMeetings();
        QCOMPARE(box->isChecked(), before);
        auto *sentence = box->parentWidget()->findChild<QLabel *>();
        QVERIFY(sentence && sentence->wordWrap());
        QCOMPARE(box->accessibleName(), sentence->text());
        QTest::mouseClick(sentence, Qt::LeftButton);
        QCOMPARE(box->isChecked(), !before);
        QCOMPARE(h.settings->teamsAllMeetings(), !before);
    }

    void lastOpenedShows()
    {
        PaneHarness h;
        h.contacts(1);
        auto pane = h.pane();
        QVERIFY(!pane->lastOpenedLine()->isVisible());
        QVERIFY(h.feed->call(0, Meetings::CallMode::audio));
        QVERIFY(pane->lastOpenedLine()->isVisible());
        QCOMPARE(pane->lastOpenedLine()->text(), QStringLiteral("Call to P0 from the bar."));
        QCOMPARE(pane->lastOpenedLine()->kind(), StatusKind::ok);
    }
};

QUILLMOR_TEST(TeamsSettingsTest)
#include "TeamsSettingsTest.moc"
