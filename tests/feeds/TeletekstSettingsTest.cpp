/*
 * Tests the teletext settings pane against a file path inside a temporary folder. Each test builds
 * a TeletekstSettings over that path, shows it, and drives its widgets: the stories check boxes,
 * the interval spin box, the page field, the Quick Add menu and the remove marks. It then checks
 * both the pane's own state and what TeletekstPages::load reads back from the file. Where a test
 * counts saves, it uses ConfigFilesNotifier's changed signal. The pane writes only when it is
 * edited, never when it is merely shown.
 */
#include "feeds/teletekst/TeletekstSettings.h"

#include "feeds/ConfigFilesNotifier.h"
#include "support/PanePictures.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/RemoveMark.h"
#include "views/rows/ReorderableRow.h"
#include "views/rows/ReorderableRows.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>


namespace {

// Flattens the pane's entries into strings so one QCOMPARE checks both order and flags; an entry
// {"101", true} becomes "101+" and {"601", false} becomes "601".
QStringList teletekstPagesOf(const TeletekstSettings &pane)
{
    QStringList pages;
    for (const TeletekstEntry &e : pane.entries())
        pages << e.page + (e.stories ? "+" : "");
    return pages;
}

QCheckBox *teletekstStories(const TeletekstSettings &pane, int row)
{
    // Relies on each row holding a QCheckBox whose object name is "stories".
    return pane.rows()->row(row)->findChild<QCheckBox *>(QStringLiteral("stories"));
}

} // namespace

// The teletext pane over a temporary "teletekst.json".
class TeletekstSettingsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void freshDefaultsAndStories()
    {
        const QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("teletekst.json"));
        // The file does not exist yet, so the pane opens on the default pages and interval.
        TeletekstSettings pane(file);
        pane.show();
        QCOMPARE(teletekstPagesOf(pane), (QStringList{"101+", "601", "702"}));
        QCOMPARE(pane.intervalBox()->value(), 20);
        QVERIFY(!pane.defaultSet()->isEnabled());
        QVERIFY(!QFile::exists(file)); // shown only: nothing written
        PanePictures::save(&pane, QStringLiteral("teletekst-pane"));
        // The apps page scrolls the pane; a scroll area of its own would nest in that one.
        QVERIFY(pane.findChildren<QAbstractScrollArea *>().isEmpty());

        // The file is read back straight after the click, so the click must already have saved the
        // change by the time it returns.
        teletekstStories(pane, 0)->click();
        QCOMPARE(teletekstPagesOf(pane), (QStringList{"101", "601", "702"}));
        QCOMPARE(TeletekstPages::load(file).entries.first().stories, false);
        QVERIFY(pane.defaultSet()->isEnabled());
        // The reset button is enabled only while the list differs from the defaults, so it turns
        // itself off again once it has restored them.
        pane.defaultSet()->click();
        QCOMPARE(teletekstPagesOf(pane), (QStringList{"101+", "601", "702"}));
        QVERIFY(!pane.defaultSet()->isEnabled());

        // The spin box stops at its ends; every step is written with the pages.
        pane.intervalBox()->setValue(22);
        QCOMPARE(TeletekstPages::load(file).interval, qint64(22));
        // QSpinBox clamps a value set outside its range: 2 becomes the minimum of 8, and 500
        // becomes the maximum of 120.
        pane.intervalBox()->setValue(2);
        QCOMPARE(pane.intervalBox()->value(), 8);
        QCOMPARE(TeletekstPages::load(file).interval, qint64(8));
        pane.intervalBox()->setValue(500);
        QCOMPARE(TeletekstPages::load(file).interval, qint64(120));
        // A single step of 2 is what keeps stepped values even.
        QCOMPARE(pane.intervalBox()->singleStep(), 2);
    }

    // A typed number is saved once, when it is finished, on the stepper's even steps; a
    // number out of range goes back to the one before and saves nothing.
    void typedInterval_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("saved");
        QTest::newRow("three digits") << "100" << qint64(100);
        QTest::newRow("odd goes up") << "9" << qint64(10);
        QTest::newRow("odd below the top") << "119" << qint64(120);
        QTest::newRow("below the range") << "7" << qint64(20);
    }
    void typedInterval()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, saved);
        const QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("teletekst.json"));
        TeletekstSettings pane(file);
        pane.show();
        QSignalSpy writes(&ConfigFilesNotifier::shared(), &ConfigFilesNotifier::changed);
        pane.intervalBox()->setFocus();
        pane.intervalBox()->selectAll();
        QTest::keyClicks(pane.intervalBox(), typed);
        // Typing alone only changes the text; no save happens until Return.
        QCOMPARE(writes.count(), 0);
        QTest::keyClick(pane.intervalBox(), Qt::Key_Return);
        // No save is expected when the committed value equals the default of 20. The "7" row is
        // below the minimum, so the box falls back to 20. With no write and no file, load then
        // reports the default interval.
        QCOMPARE(writes.count(), saved == TeletekstPages::defaultInterval ? 0 : 1);
        QCOMPARE(TeletekstPages::load(file).interval, saved);
        QCOMPARE(pane.intervalBox()->value(), int(saved));
    }

    void addingPages_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("hint");
        QTest::addColumn<bool>("addable");
        // A hint is shown for out-of-range or untidy input. A page that is already listed only
        // disables Add, with no hint.
        QTest::newRow("one digit") << "9" << true << false;
        QTest::newRow("999") << "999" << true << false;
        QTest::newRow("blank after") << "123 " << true << false;
        QTest::newRow("already listed") << "601" << false << false;
        QTest::newRow("a new page") << "123" << false << true;
    }
    void addingPages()
    {
        QFETCH(QString, typed);
        QFETCH(bool, hint);
        QFETCH(bool, addable);
        const QTemporaryDir dir;
        TeletekstSettings pane(dir.filePath(QStringLiteral("teletekst.json")));
        pane.show();
        pane.pageField()->setText(typed);
        QCOMPARE(pane.status()->isVisible(), hint);
        if (hint)
            QCOMPARE(pane.status()->text(), QStringLiteral("A page from 100 to 899."));
        QCOMPARE(pane.addButton()->isEnabled(), addable);
        QTest::keyClick(pane.pageField(), Qt::Key_Return);
        // The pane starts with three default pages, so a page that is added makes four.
        QCOMPARE(pane.entries().size(), addable ? 4 : 3);
        if (addable) {
            // A page added by hand starts with stories off, and the field is cleared for the next
            // page.
            QCOMPARE(pane.entries().last(), (TeletekstEntry{typed, false}));
            QVERIFY(pane.pageField()->text().isEmpty());
        }
    }

    // Quick Add offers the known pages not listed; at eight pages nothing more is offered,
    // and the last page cannot be removed.
    void quickAddAndLimits()
    {
        const QTemporaryDir dir;
        TeletekstSettings pane(dir.filePath(QStringLiteral("teletekst.json")));
        pane.show();
        // Reads the menu's actions each time it is called, so it reflects the pane as it is at
        // that moment.
        const auto offered = [&pane] {
            QStringList titles;
            for (QAction *a : pane.quickAdd()->menu()->actions())
                titles << a->text();
            return titles;
        };
        QCOMPARE(offered(), (QStringList{"102  Domestic news", "103  Foreign news", "500  Finance", "730  Traffic", "801  Football"}));
        // Index 3 in the list above is "730  Traffic".
        pane.quickAdd()->menu()->actions().at(3)->trigger();
        QCOMPARE(pane.entries().last().page, QStringLiteral("730"));
        for (const char *page : {"200", "300", "400", "450"}) {
            pane.pageField()->setText(QString::fromLatin1(page));
            pane.add();
        }
        // Three defaults, 730 and the four typed pages make eight, the cap. At eight, both Add and
        // Quick Add are disabled.
        QCOMPARE(pane.entries().size(), 8);
        pane.pageField()->setText(QStringLiteral("460"));
        QVERIFY(!pane.addButton()->isEnabled());
        QVERIFY(!pane.quickAdd()->isEnabled());

        // Removal asks; Cancel keeps, Remove takes that page.
        pane.rows()->row(1)->findChild<RemoveMark *>()->click();
        // removal() returns the confirmation box that is open; the removal waits for an answer in
        // it.
        QVERIFY(pane.removal());
        QCOMPARE(pane.removal()->text(), QStringLiteral("Remove page 601?"));
        pane.removal()->reject();
        QCOMPARE(pane.entries().size(), 8);
        pane.rows()->row(1)->findChild<RemoveMark *>()->click();
        // Picks the confirming button by its text, since the box holds more than one button.
        for (QAbstractButton *b : pane.removal()->buttons()) {
            if (b->text() == u"Remove")
                b->click();
        }
        QCOMPARE(pane.entries().size(), 7);
        // Dropping back below eight pages enables Quick Add again.
        QVERIFY(pane.quickAdd()->isEnabled());

        // The one-page file is written directly, so the pane opens with a single row.
        TeletekstPages::save({{QStringLiteral("300"), true}}, 20, dir.filePath(QStringLiteral("one.json")));
        TeletekstSettings one(dir.filePath(QStringLiteral("one.json")));
        // The remove mark of the only row is disabled.
        QVERIFY(!one.rows()->row(0)->findChild<RemoveMark *>()->isEnabled());
    }

    // A place that cannot take the file (a folder stands there): the edit does not show,
    // the reason does.
    void unwritable()
    {
        const QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("teletekst.json"));
        // A folder created at the file's path makes every save fail.
        QVERIFY(QDir().mkpath(file));
        TeletekstSettings pane(file);
        pane.show();
        teletekstStories(pane, 1)->click();
        pane.intervalBox()->setValue(40);
        // A failed save undoes the edits in the pane, so the pane keeps showing what the file
        // still holds.
        QCOMPARE(teletekstPagesOf(pane), (QStringList{"101+", "601", "702"}));
        QVERIFY(!teletekstStories(pane, 1)->isChecked());
        QCOMPARE(pane.intervalBox()->value(), 20);
        QVERIFY(pane.status()->isVisible());
        QVERIFY2(pane.status()->text().startsWith(u"Could not save: "), qPrintable(pane.status()->text()));
        QCOMPARE(pane.status()->kind(), StatusKind::failed);
        pane.pageField()->setText(QStringLiteral("123"));
        // A failed add still clears the field, but the list stays at three pages.
        pane.add();
        QCOMPARE(pane.entries().size(), 3);
        QVERIFY(pane.pageField()->text().isEmpty());
    }
};

QUILLMOR_TEST(TeletekstSettingsTest)
#include "TeletekstSettingsTest.moc"
