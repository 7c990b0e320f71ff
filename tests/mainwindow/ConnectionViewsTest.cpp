#include "design/SymbolView.h"
#include "mainwindow/connect/ConnectionBadge.h"
#include "mainwindow/connect/ConnectionDetails.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "views/labels/ConnectionText.h"
#include "views/labels/Spinner.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using Link = ConnectionText::Link;
using DesignKit::ColorRole;
Q_DECLARE_METATYPE(ConnectionText::Link)

class ConnectionViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    void stateWords_data()
    {
        QTest::addColumn<Link>("link");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<ColorRole>("color");
        QTest::newRow("no bar") << Link::stopped << false << "No DiveVez" << "exclamationmark.circle.fill" << ColorRole::orange;
        QTest::newRow("stopped") << Link::stopped << true << "Not connected" << "exclamationmark.circle.fill"
                                 << ColorRole::orange;
        QTest::newRow("connecting") << Link::connecting << true << "Connecting…" << "circle.dotted"
                                    << ColorRole::secondaryLabel;
        QTest::newRow("connected") << Link::connected << true << "Connected" << "circle.fill" << ColorRole::green;
        QTest::newRow("reconnecting") << Link::reconnecting << true << "Reconnecting…" << "circle.dotted"
                                      << ColorRole::secondaryLabel;
        QTest::newRow("certificate changed") << Link::certificateChanged << true << "Certificate changed"
                                             << "exclamationmark.triangle.fill" << ColorRole::orange;
    }

    void stateWords()
    {
        QFETCH(Link, link);
        QFETCH(bool, selected);
        QFETCH(QString, text);
        QFETCH(QString, symbol);
        QFETCH(ColorRole, color);
        const ConnectionText::State state{link, selected};
        QCOMPARE(ConnectionText::text(state), text);
        ConnectionText view;
        view.setState(state);
        QCOMPARE(view.textLabel()->text(), text);
        QCOMPARE(view.accessibleName(), text);
        QCOMPARE(view.symbolView()->symbol(), symbol);
        QCOMPARE(view.symbolView()->colorRole(), color);
    }

    void ago_data()
    {
        QTest::addColumn<qint64>("msAgo");
        QTest::addColumn<QString>("text");
        QTest::newRow("future") << qint64(-90'000) << "0 s ago";
        QTest::newRow("now") << qint64(0) << "0 s ago";
        QTest::newRow("fraction dropped") << qint64(1'999) << "1 s ago";
        QTest::newRow("119 s") << qint64(119'000) << "119 s ago";
        QTest::newRow("119.9 s") << qint64(119'900) << "119 s ago";
        QTest::newRow("120 s") << qint64(120'000) << "2 min ago";
        QTest::newRow("179 s") << qint64(179'000) << "2 min ago";
        QTest::newRow("180 s") << qint64(180'000) << "3 min ago";
        QTest::newRow("a day") << qint64(86'400'000) << "1440 min ago";
    }

    void ago()
    {
        QFETCH(qint64, msAgo);
        QFETCH(QString, text);
        FakeClock clock;
        const QDateTime then = clock.now();
        clock.advanceMs(msAgo);
        QCOMPARE(ConnectionDetails::ago(then), text);
    }

    void detailsShowTrafficOnlyWhileConnected_data()
    {
        QTest::addColumn<Link>("link");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("traffic");
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("no bar") << Link::stopped << false << false << false;
        QTest::newRow("stopped") << Link::stopped << true << false << true;
        QTest::newRow("connecting") << Link::connecting << true << false << false;
        QTest::newRow("reconnecting") << Link::reconnecting << true << false << false;
        QTest::newRow("connected") << Link::connected << true << true << false;
    }

    void detailsShowTrafficOnlyWhileConnected()
    {
        QFETCH(Link, link);
        QFETCH(bool, selected);
        QFETCH(bool, traffic);
        QFETCH(bool, reconnect);
        FakeClock clock;
        ConnectionDetails::State state;
        state.connection = {link, selected};
        if (selected)
            state.barName = QStringLiteral("Kitchen bar");
        state.address = QStringLiteral("127.0.0.1");
        state.pushCount = 42;
        state.lastPushAt = clock.now().addSecs(-7);
        state.statusLine = QStringLiteral("Found 1 DiveVez.");
        ConnectionDetails details;
        details.setSource([&] { return state; });

        QCOMPARE(details.headline()->text(), selected ? QStringLiteral("Kitchen bar") : QStringLiteral("No DiveVez"));
        QCOMPARE(details.connectionText()->textLabel()->text(), ConnectionText::text(state.connection));
        QCOMPARE(details.value(QStringLiteral("Address")) != nullptr, selected);
        if (selected)
            QCOMPARE(details.value(QStringLiteral("Address"))->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(details.value(QStringLiteral("Requests answered")) != nullptr, traffic);
        QCOMPARE(details.value(QStringLiteral("Last request")) != nullptr, traffic);
        if (traffic) {
            QCOMPARE(details.value(QStringLiteral("Requests answered"))->text(), QStringLiteral("42"));
            QCOMPARE(details.value(QStringLiteral("Last request"))->text(), QStringLiteral("7 s ago"));
        }
        QCOMPARE(details.statusLine()->text(), state.statusLine);
        QCOMPARE(details.reconnectButton()->isVisibleTo(&details), reconnect);
        QVERIFY(details.openOverviewButton()->isVisibleTo(&details));
    }

    // While the popover shows, the traffic block reads the model again every 5 s, so the age
    // moves on even when nothing else changes.
    void detailsAgeWhileOpen()
    {
        ScopedTimeScale fast(0.01);
        FakeClock clock;
        ConnectionBadge::State state;
        state.details.connection = {Link::connected, true};
        state.details.barName = QStringLiteral("Bar");
        state.details.lastPushAt = clock.now();
        int reads = 0;
        ConnectionBadge badge;
        badge.setSource([&] {
            ++reads;
            return state;
        });
        badge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&badge));
        QTest::mouseClick(&badge, Qt::LeftButton);
        QVERIFY(badge.isOpen());
        QCOMPARE(badge.details()->value(QStringLiteral("Last request"))->text(), QStringLiteral("0 s ago"));
        clock.advance(65);
        QTRY_COMPARE(badge.details()->value(QStringLiteral("Last request"))->text(), QStringLiteral("65 s ago"));

        badge.setOpen(false);
        QVERIFY(!badge.isOpen());
        const int readsWhenClosed = reads;
        QTest::qWait(200);  // 20 refresh periods at this scale
        QCOMPARE(reads, readsWhenClosed);
    }

    void badgeSpinsWhileBusyAndForwardsItsButtons()
    {
        ConnectionBadge::State state;
        state.details.connection = {Link::stopped, true};
        state.details.barName = QStringLiteral("Bar");
        ConnectionBadge badge;
        badge.setSource([&] { return state; });
        QCOMPARE(badge.toolTip(), QStringLiteral("Connection to the bar"));
        QVERIFY(!badge.spinner()->isVisibleTo(&badge));
        state.busy = true;
        badge.refresh();
        QVERIFY(badge.spinner()->isVisibleTo(&badge));
        // The scan does not change the word.
        QCOMPARE(badge.connectionText()->textLabel()->text(), QStringLiteral("Not connected"));

        QSignalSpy overview(&badge, &ConnectionBadge::openOverviewRequested);
        QSignalSpy reconnect(&badge, &ConnectionBadge::reconnectRequested);
        badge.show();
        badge.setOpen(true);
        badge.details()->openOverviewButton()->click();
        QVERIFY(badge.isOpen());  // "Open Overview" leaves the popover open
        badge.details()->reconnectButton()->click();
        QCOMPARE(overview.size(), 1);
        QCOMPARE(reconnect.size(), 1);
    }
};

QUILLMOR_TEST(ConnectionViewsTest)
#include "ConnectionViewsTest.moc"
