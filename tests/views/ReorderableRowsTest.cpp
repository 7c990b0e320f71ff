#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/rows/OffsetMove.h"
#include "views/rows/ReorderableRow.h"
#include "views/rows/ReorderableRows.h"

#include <QAccessible>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {
// A window the lists stand in, one under the other.
struct Page {
    QWidget window;
    QVBoxLayout *layout = new QVBoxLayout(&window);
    bool show()
    {
        window.show();
        return QTest::qWaitForWindowActive(&window);
    }
};

// An owner as the pages are: it keeps the items, applies each reported move with
// moveOffsets and hands the new order back.
struct Owner {
    QStringList items;
    ReorderableRows *rows;
    int moves = 0;

    Owner(const QStringList &start, Page &page, MoveDirections directions = {}, ReorderableRows::MenuBuilder menu = {})
        : items(start)
    {
        rows = new ReorderableRows(
            directions, [](int, const QString &id) { return new QLabel(QStringLiteral("Item ") + id); },
            std::move(menu), &page.window);
        page.layout->addWidget(rows);
        QObject::connect(rows, &ReorderableRows::moveRequested, rows, [this](const QList<int> &sources, int destination) {
            ++moves;
            moveOffsets(items, sources, destination);
            rows->setItems(items);
        });
        rows->setItems(items);
    }
};

QStringList abcd()
{
    return {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")};
}

// A point in `target`'s row, in the coordinates of the row being dragged.
QPoint pointIn(ReorderableRows *rows, int dragged, int target, double fraction)
{
    const QRect r = rows->row(target)->geometry();
    const QPoint inList(r.center().x(), r.top() + int(r.height() * fraction));
    return rows->row(dragged)->mapFrom(rows, inList);
}

void startDrag(ReorderableRows *rows, int index)
{
    ReorderableRow *row = rows->row(index);
    const QPoint start = row->rect().center();
    QTest::mousePress(row, Qt::LeftButton, {}, start);
    QTest::mouseMove(row, start + QPoint(0, QApplication::startDragDistance() + 2));
}
} // namespace

class ReorderableRowsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    void moveOffsetsExamples_data()
    {
        QTest::addColumn<QList<int>>("sources");
        QTest::addColumn<int>("destination");
        QTest::addColumn<QString>("result");
        QTest::newRow("first after third") << QList<int>{0} << 3 << "BCAD";
        QTest::newRow("last to the start") << QList<int>{3} << 0 << "DABC";
        QTest::newRow("second to the end") << QList<int>{1} << 4 << "ACDB";
        QTest::newRow("second a step down") << QList<int>{1} << 3 << "ACBD";
        QTest::newRow("second a step up") << QList<int>{1} << 0 << "BACD";
        QTest::newRow("onto itself") << QList<int>{1} << 1 << "ABCD";
        QTest::newRow("just below itself") << QList<int>{1} << 2 << "ABCD";
        QTest::newRow("two to the end") << QList<int>{0, 2} << 4 << "BDAC";
        QTest::newRow("two, listed backwards") << QList<int>{2, 0} << 1 << "ACBD";
        QTest::newRow("outside the list") << QList<int>{7} << 0 << "ABCD";
        QTest::newRow("destination past the end") << QList<int>{0} << 9 << "BCDA";
    }

    void moveOffsetsExamples()
    {
        QFETCH(QList<int>, sources);
        QFETCH(int, destination);
        QFETCH(QString, result);
        QStringList items = abcd();
        moveOffsets(items, sources, destination);
        QCOMPARE(items.join(QString()), result);
    }

    void dragging_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<double>("at");  // fraction of the target row's height
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("moved");
        QTest::newRow("A on the lower half of C") << 0 << 2 << 0.75 << "BCAD" << true;
        QTest::newRow("D on the upper half of A") << 3 << 0 << 0.25 << "DABC" << true;
        QTest::newRow("B on the lower half of D") << 1 << 3 << 0.75 << "ACDB" << true;
        QTest::newRow("B on its own upper half") << 1 << 1 << 0.25 << "ABCD" << false;
        QTest::newRow("B on its own lower half") << 1 << 1 << 0.75 << "ABCD" << false;
        QTest::newRow("B on the upper half of C") << 1 << 2 << 0.25 << "ABCD" << false;
        QTest::newRow("A on the exact middle of C") << 0 << 2 << 0.5 << "BCAD" << true;
    }

    // Dragging gives what moveOffsets gives for the same offsets.
    void dragging()
    {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(double, at);
        QFETCH(QString, result);
        QFETCH(bool, moved);
        Page page;
        Owner owner(abcd(), page);
        QVERIFY(page.show());
        ReorderableRows *rows = owner.rows;
        QPointer<ReorderableRow> dragged = rows->row(from);

        startDrag(rows, from);
        QCOMPARE(rows->dragged(), std::optional<QString>(abcd().at(from)));
        const QPoint target = pointIn(rows, from, onto, at);
        QTest::mouseMove(dragged, target);
        const int insertAt = at < 0.5 ? onto : onto + 1;
        QCOMPARE(rows->insertAt(), std::optional<int>(insertAt));
        QCOMPARE(rows->insertionLine()->isVisible(), moved);
        QCOMPARE(rows->showsLine(insertAt), moved);
        QTest::mouseRelease(dragged, Qt::LeftButton, {}, target);

        QCOMPARE(owner.items.join(QString()), result);
        QCOMPARE(owner.moves, moved ? 1 : 0);
        QVERIFY(!rows->dragged());
        QVERIFY(!rows->insertAt());
        QVERIFY(!rows->insertionLine()->isVisible());
        // The row kept its identity through the move.
        QCOMPARE(rows->row(int(owner.items.indexOf(abcd().at(from)))), dragged.data());
    }

    void lineUnderTheLastRow()
    {
        Page page;
        Owner owner(abcd(), page);
        QVERIFY(page.show());
        ReorderableRows *rows = owner.rows;
        startDrag(rows, 1);
        QTest::mouseMove(rows->row(1), pointIn(rows, 1, 3, 0.9));
        QVERIFY(rows->showsLine(4));
        QVERIFY(rows->insertionLine()->isVisible());
        QVERIFY(rows->insertionLine()->geometry().top() >= rows->row(3)->geometry().center().y());
        // Never at the dragged row's own top edge, nor at the top of the row below it.
        for (int i = 0; i <= 4; ++i) {
            QTest::mouseMove(rows->row(1), pointIn(rows, 1, qMin(i, 3), i == 4 ? 0.9 : 0.1));
            QCOMPARE(rows->showsLine(i), i != 1 && i != 2);
        }
        // Off the rows: no line, and letting go there moves nothing.
        QTest::mouseMove(rows->row(1), QPoint(5, -200));
        QVERIFY(!rows->insertAt());
        QTest::mouseRelease(rows->row(1), Qt::LeftButton, {}, QPoint(5, -200));
        QCOMPARE(owner.moves, 0);
    }

    void dropOnAnotherListIsRefused()
    {
        Page page;
        Owner first(abcd(), page);
        Owner second({QStringLiteral("W"), QStringLiteral("X"), QStringLiteral("Y")}, page);
        QVERIFY(page.show());

        startDrag(first.rows, 0);
        ReorderableRow *source = first.rows->row(0);
        const QRect over = second.rows->row(1)->geometry();
        const QPoint there = source->mapFromGlobal(second.rows->mapToGlobal(over.center()));
        QTest::mouseMove(source, there);
        QVERIFY(!first.rows->insertAt());
        QVERIFY(!second.rows->insertAt());
        QTest::mouseRelease(source, Qt::LeftButton, {}, there);
        QCOMPARE(first.moves + second.moves, 0);
        QCOMPARE(first.items, abcd());
    }

    // Rows take no drops at all: text from another application is refused.
    void foreignTextIsRefused()
    {
        Page page;
        Owner owner(abcd(), page);
        QVERIFY(page.show());
        ReorderableRow *row = owner.rows->row(1);
        QVERIFY(!row->acceptDrops());
        QVERIFY(!owner.rows->acceptDrops());
        QMimeData text;
        text.setText(QStringLiteral("quillmor-reorder:00000000-0000-0000-0000-000000000000"));
        QDragEnterEvent enter(row->rect().center(), Qt::CopyAction | Qt::MoveAction, &text, Qt::LeftButton, {});
        QApplication::sendEvent(row, &enter);
        QVERIFY(!enter.isAccepted());
        QCOMPARE(owner.moves, 0);
    }

    void contextMenu()
    {
        Page page;
        QStringList removed;
        Owner owner(abcd(), page, {}, [&removed](QMenu *menu, int, const QString &id) {
            menu->addAction(QStringLiteral("Remove"), menu, [&removed, id] { removed << id; });
        });
        QWidget &window = page.window;
        ReorderableRows *rows = owner.rows;

        for (int i = 0; i < 4; ++i) {
            std::unique_ptr<QMenu> menu(rows->contextMenu(i, &window));
            const QList<QAction *> actions = menu->actions();
            QCOMPARE(actions.size(), 3);
            QCOMPARE(actions.at(0)->text(), QStringLiteral("Move Up"));
            QCOMPARE(actions.at(1)->text(), QStringLiteral("Move Down"));
            QCOMPARE(actions.at(2)->text(), QStringLiteral("Remove"));
            QCOMPARE(actions.at(0)->isEnabled(), i > 0);
            QCOMPARE(actions.at(1)->isEnabled(), i < 3);
        }

        std::unique_ptr<QMenu> menu(rows->contextMenu(1, &window));
        menu->actions().at(1)->trigger();
        QCOMPARE(owner.items.join(QString()), QStringLiteral("ACBD"));
        menu.reset(rows->contextMenu(2, &window));
        menu->actions().at(0)->trigger();
        QCOMPARE(owner.items.join(QString()), QStringLiteral("ABCD"));
        menu->actions().at(2)->trigger();
        QCOMPARE(removed, QStringList{QStringLiteral("B")});
    }

    void oneItemCannotMove()
    {
        Page page;
        QWidget &window = page.window;
        Owner owner({QStringLiteral("only")}, page);
        std::unique_ptr<QMenu> menu(owner.rows->contextMenu(0, &window));
        QVERIFY(!menu->actions().at(0)->isEnabled());
        QVERIFY(!menu->actions().at(1)->isEnabled());
        QVERIFY(owner.rows->row(0)->accessibleMoves().isEmpty());
        owner.rows->step(0, -1);
        owner.rows->step(0, 1);
        QCOMPARE(owner.moves, 0);
    }

    void keyboardAndAccessibleMoves()
    {
        Page page;
        Owner owner(abcd(), page);
        QVERIFY(page.show());
        ReorderableRows *rows = owner.rows;

        rows->row(1)->setFocus();
        QTest::keyClick(rows->row(1), Qt::Key_Down, Qt::AltModifier);
        QCOMPARE(owner.items.join(QString()), QStringLiteral("ACBD"));
        rows->row(0)->setFocus();
        QTest::keyClick(rows->row(0), Qt::Key_Up, Qt::AltModifier);
        QCOMPARE(owner.items.join(QString()), QStringLiteral("ACBD"));

        QAccessibleInterface *first = QAccessible::queryAccessibleInterface(rows->row(0));
        QVERIFY(first && first->actionInterface());
        QVERIFY(!first->actionInterface()->actionNames().contains(QStringLiteral("Move up")));
        QVERIFY(first->actionInterface()->actionNames().contains(QStringLiteral("Move down")));
        QAccessibleInterface *last = QAccessible::queryAccessibleInterface(rows->row(3));
        QVERIFY(last->actionInterface()->actionNames().contains(QStringLiteral("Move up")));
        QVERIFY(!last->actionInterface()->actionNames().contains(QStringLiteral("Move down")));
        QAccessible::queryAccessibleInterface(rows->row(2))->actionInterface()->doAction(QStringLiteral("Move up"));
        QCOMPARE(owner.items.join(QString()), QStringLiteral("ABCD"));
    }

    void horizontalWords()
    {
        Page page;
        QWidget &window = page.window;
        Owner owner(abcd(), page, MoveDirections{QStringLiteral("Left"), QStringLiteral("Right")});
        std::unique_ptr<QMenu> menu(owner.rows->contextMenu(1, &window));
        QCOMPARE(menu->actions().at(0)->text(), QStringLiteral("Move Left"));
        QCOMPARE(menu->actions().at(1)->text(), QStringLiteral("Move Right"));
        QCOMPARE(owner.rows->row(1)->accessibleMoves(), (QStringList{QStringLiteral("Move left"), QStringLiteral("Move right")}));
    }

    void gripAndRemoval()
    {
        Page page;
        Owner owner(abcd(), page);
        ReorderableRow *row = owner.rows->row(2);
        bool hasGrip = false;
        for (QWidget *child : row->findChildren<QWidget *>())
            hasGrip |= child->toolTip() == QStringLiteral("Drag to reorder");
        QVERIFY(hasGrip);

        QPointer<ReorderableRow> gone = owner.rows->row(1);
        owner.items.removeAt(1);
        owner.rows->setItems(owner.items);
        QCOMPARE(owner.rows->row(1), row);
        QTRY_VERIFY(!gone);
    }
};

QUILLMOR_TEST(ReorderableRowsTest)
#include "ReorderableRowsTest.moc"
