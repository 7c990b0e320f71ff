#include "mainwindow/sidebar/ActivityInspectorHost.h"
#include "mainwindow/sidebar/ActivityList.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>

namespace {
using Entry = ActivityLogModel::Entry;

Entry entry(const QString &text)
{
    return {QUuid::createUuid(), QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53)), text};
}
} // namespace

class ActivityTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    void threeShapes_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("wireLogOn");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<bool>("nothingYet");
        QTest::addColumn<bool>("hint");
        QTest::newRow("entries") << 3 << true << QStringList{"Newest first"} << false << false;
        QTest::newRow("empty, log on") << 0 << true << QStringList{"Latest", "Earlier"} << true << false;
        QTest::newRow("empty, log off") << 0 << false << QStringList{"Latest", "Earlier"} << false << true;
    }

    void threeShapes()
    {
        QFETCH(int, entries);
        QFETCH(bool, wireLogOn);
        QFETCH(QStringList, sections);
        QFETCH(bool, nothingYet);
        QFETCH(bool, hint);
        ActivityList::State state;
        for (int i = 0; i < entries; ++i)
            state.log << entry(QStringLiteral("message %1").arg(entries - i));
        state.statusLine = QStringLiteral("Found 2 DiveVezs.");
        state.wireLogOn = wireLogOn;
        ActivityList list;
        list.setSource([&] { return state; });
        QCOMPARE(list.sectionTitles(), sections);
        QCOMPARE(list.latest()->isVisibleTo(&list), entries == 0);
        QCOMPARE(list.latest()->text(), state.statusLine);
        QCOMPARE(list.nothingYet()->isVisibleTo(&list), nothingYet);
        QCOMPARE(list.loggingHint()->isVisibleTo(&list), hint);
        QCOMPARE(list.entriesView()->isVisibleTo(&list), entries > 0);
        QCOMPARE(list.entries()->rowCount(), entries);
        if (entries)
            QCOMPARE(list.entries()->index(0).data().toString(), QStringLiteral("message 3"));
        QCOMPARE(list.accessibleName(), QStringLiteral("Activity"));
    }

    // New entries come in at the top and the oldest go at the bottom, as row changes the
    // view can follow; anything else resets.
    void entriesArriveAsRowChanges()
    {
        ActivityLogModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QList<Entry> log{entry("b"), entry("a")};
        model.setEntries(log);
        QCOMPARE(inserted.size(), 1);
        log.prepend(entry("c"));
        log.removeLast();
        model.setEntries(log);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.last().at(1).toInt(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.last().at(1).toInt(), 1);
        QCOMPARE(model.entries(), log);
        QCOMPARE(reset.size(), 0);
        model.setEntries({entry("other")});
        QCOMPARE(reset.size(), 1);
        model.setEntries({});
        QCOMPARE(model.rowCount(), 0);
    }

    void toggleAsksForTheOppositeState()
    {
        bool shown = false;
        auto *content = new QWidget;
        ActivityInspectorHost host(content);
        host.setSource([&] { return shown; });
        host.resize(900, 500);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(!host.isPanelShown());
        QCOMPARE(host.toggleAction()->text(), QStringLiteral("Activity"));
        QCOMPARE(host.toggleAction()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+I")));
        QCOMPARE(host.toggleAction()->toolTip(),
                 QStringLiteral("Show Activity: what Quillmor did, newest first (Ctrl+Alt+I)"));

        QSignalSpy asked(&host, &ActivityInspectorHost::showActivityRequested);
        host.toggleAction()->trigger();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.last().first().toBool(), true);
        QVERIFY(!host.isPanelShown());  // the model decides

        shown = true;
        host.refresh();
        QVERIFY(host.isPanelShown());
        QCOMPARE(host.toggleAction()->toolTip(), QStringLiteral("Hide Activity (Ctrl+Alt+I)"));
        QCOMPARE(host.list()->width(), 260);
        // Resizable between 220 and 380.
        host.splitter()->setSizes({100, 800});
        QTRY_COMPARE(host.list()->width(), 380);
        host.splitter()->setSizes({800, 10});
        QTRY_COMPARE(host.list()->width(), 220);
        host.toggleAction()->trigger();
        QCOMPARE(asked.last().first().toBool(), false);
    }
};

QUILLMOR_TEST(ActivityTest)
#include "ActivityTest.moc"
