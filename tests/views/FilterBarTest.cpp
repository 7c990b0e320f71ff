/*
 * Tests which parts a FilterBar builds from its Options, and how its scope menu, search field and
 * refresh button report back: user actions emit the bar's signals, while setScope and
 * setSearchText called by the page change the parts without emitting.
 */
#include "views/FilterBar.h"
#include "views/SearchField.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A scope type of the test's own; the bar carries it only inside QVariant, hence the
// Q_DECLARE_METATYPE below.
enum class LibraryFilter { all, onBar, updates };

FilterBar::Options libraryOptions()
{
    FilterBar::Options o;
    o.scopes = {QVariant::fromValue(LibraryFilter::all), QVariant::fromValue(LibraryFilter::onBar),
                QVariant::fromValue(LibraryFilter::updates)};
    // Maps each scope to its menu text; a value outside the three gives an empty string.
    o.scopeTitle = [](const QVariant &v) {
        switch (v.value<LibraryFilter>()) {
        case LibraryFilter::all:
            return QStringLiteral("All");
        case LibraryFilter::onBar:
            return QStringLiteral("On the Bar");
        case LibraryFilter::updates:
            return QStringLiteral("Updates");
        }
        return QString();
    };
    o.scope = true;
    o.search = true;
    o.searchPrompt = QStringLiteral("Filter");
    o.refresh = true;
    return o;
}
} // namespace

Q_DECLARE_METATYPE(LibraryFilter)

class FilterBarTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    void partsFollowTheOptions_data()
    {
        QTest::addColumn<bool>("scope");
        QTest::addColumn<int>("scopes");
        QTest::addColumn<bool>("search");
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<bool>("menuShown");
        QTest::newRow("nothing") << false << 0 << false << false << false;
        // The menu appears only with both the scope flag and at least one scope; either alone
        // gives no menu.
        QTest::newRow("scope binding, no scopes") << true << 0 << false << false << false;
        QTest::newRow("scopes, no binding") << false << 3 << false << false << false;
        QTest::newRow("everything") << true << 3 << true << true << true;
        QTest::newRow("refresh alone") << false << 0 << false << true << false;
    }

    void partsFollowTheOptions()
    {
        QFETCH(bool, scope);
        QFETCH(int, scopes);
        QFETCH(bool, search);
        QFETCH(bool, refresh);
        QFETCH(bool, menuShown);
        FilterBar::Options o = libraryOptions();
        o.scope = scope;
        // mid(0, n) keeps the first n of the three scopes; 0 leaves none.
        o.scopes = o.scopes.mid(0, scopes);
        o.search = search;
        o.refresh = refresh;
        FilterBar bar(o);
        // Sized 500 wide and to its own height hint before the parts are measured.
        bar.resize(500, bar.sizeHint().height());
        bar.show();
        // The strip keeps a height of 40 whatever the options, even when it holds nothing.
        QCOMPARE(bar.strip()->height(), 40);
        QCOMPARE(bar.scopeMenu() != nullptr, menuShown);
        QCOMPARE(bar.searchField() != nullptr, search);
        QCOMPARE(bar.refreshButton() != nullptr, refresh);
        // Without a search field the refresh button still sits at the right edge.
        if (refresh)
            QVERIFY(bar.width() - bar.refreshButton()->geometry().right() <= 12);
    }

    void scopeMenu()
    {
        FilterBar bar(libraryOptions());
        QComboBox *menu = bar.scopeMenu();
        QCOMPARE(menu->count(), 3);
        QCOMPARE(menu->itemText(1), QStringLiteral("On the Bar"));
        QCOMPARE(menu->accessibleName(), QStringLiteral("Show"));
        QCOMPARE(menu->toolTip(), QStringLiteral("Which items the list shows"));
        QSignalSpy chosen(&bar, &FilterBar::scopeChanged);
        // Calling activated directly acts as a user choice: index 2 emits updates, the third
        // scope.
        menu->activated(2);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.first().first().value<LibraryFilter>(), LibraryFilter::updates);
        bar.setScope(QVariant::fromValue(LibraryFilter::onBar));
        QCOMPARE(bar.scope().value<LibraryFilter>(), LibraryFilter::onBar);
        // setScope changes the menu without emitting, so the count stays at one.
        QCOMPARE(chosen.count(), 1);
    }

    void searchFollowsEveryKeystroke()
    {
        FilterBar bar(libraryOptions());
        bar.show();
        SearchField *field = bar.searchField();
        QCOMPARE(field->placeholderText(), QStringLiteral("Filter"));
        QCOMPARE(field->accessibleName(), QStringLiteral("Filter"));
        QSignalSpy typed(&bar, &FilterBar::searchTextChanged);
        QTest::keyClicks(field, QStringLiteral("tim"));
        // One signal per keystroke: three for "tim", then a fourth for Backspace.
        QCOMPARE(typed.count(), 3);
        QCOMPARE(typed.last().first().toString(), QStringLiteral("tim"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(typed.last().first().toString(), QStringLiteral("ti"));

        // The page clears it: the field follows, and reports nothing back.
        bar.setSearchText(QString());
        QCOMPARE(field->text(), QString());
        // Still four: the Backspace signal was the last, and clearing from the page emitted none.
        QCOMPARE(typed.count(), 4);
        // The same text again leaves the field (and its cursor) alone.
        QTest::keyClicks(field, QStringLiteral("abc"));
        field->setCursorPosition(1);
        bar.setSearchText(QStringLiteral("abc"));
        QCOMPARE(field->cursorPosition(), 1);
    }

    void searchFieldKeepsItsMinimumWidth()
    {
        FilterBar bar(libraryOptions());
        bar.resize(600, 41);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const int wide = bar.searchField()->width();
        // Laid out at 600 wide, the field is at least its 80-pixel minimum, and widening the bar
        // to 800 widens it.
        QVERIFY(wide >= 80);
        bar.resize(800, 41);
        QTRY_VERIFY(bar.searchField()->width() > wide);
        QCOMPARE(bar.searchField()->minimumWidth(), 80);
    }

    void refreshButton()
    {
        FilterBar::Options o = libraryOptions();
        // The bar starts with refresh disabled, so the first Ctrl+R must not emit.
        o.refreshDisabled = true;
        FilterBar bar(o);
        QToolButton *button = bar.refreshButton();
        QCOMPARE(button->toolTip(), QStringLiteral("Refresh (Ctrl+R)"));
        QCOMPARE(button->accessibleName(), QStringLiteral("Refresh"));
        // The button owns the Ctrl+R shortcut; the bar must be the active window for the key
        // sequence to reach it.
        QCOMPARE(button->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
        bar.show();
        QVERIFY(QTest::qWaitForWindowActive(&bar));
        QSignalSpy refreshed(&bar, &FilterBar::refreshRequested);
        QTest::keySequence(&bar, QKeySequence(Qt::CTRL | Qt::Key_R));
        QCOMPARE(refreshed.count(), 0);
        bar.setRefreshDisabled(false);
        QTest::keySequence(&bar, QKeySequence(Qt::CTRL | Qt::Key_R));
        // A shortcut clicks the button a moment later; a click from the disabled press
        // would have come first and made two.
        QTRY_COMPARE(refreshed.count(), 1);
        // qWaitFor returns false after 300 ms without a second signal; true would mean a second
        // refresh.
        QVERIFY(!QTest::qWaitFor([&] { return refreshed.count() > 1; }, 300));
        bar.setRefreshHelp(QStringLiteral("Connect to a bar to refresh"));
        // setRefreshHelp replaces the tool tip, shortcut text included.
        QCOMPARE(button->toolTip(), QStringLiteral("Connect to a bar to refresh"));
    }
};

QUILLMOR_TEST(FilterBarTest)
#include "FilterBarTest.moc"
