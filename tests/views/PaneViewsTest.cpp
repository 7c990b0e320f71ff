#include "core/shared/UserDefaults.h"
#include "design/DesignKit.h"
#include "settings/LocationSummaryRow.h"
#include "support/SettingsWindowFixture.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/DetailsDisclosure.h"
#include "views/UrlCatcher.h"
#include "views/labels/Footnote.h"
#include "window/HelpButton.h"
#include "window/HelpWindow.h"
#include "window/SettingsWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

using Location = LocationSummaryRow::Location;
Q_DECLARE_METATYPE(LocationSummaryRow::Location)

class PaneViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    void helpButtonNamesItsTopicAndOpensIt()
    {
        UrlCatcher browser;
        HelpButton button(HelpTopic::debugBridge);
        QCOMPARE(button.toolTip(), QStringLiteral("Turning On the Debug Bridge"));
        QCOMPARE(button.accessibleName(), QStringLiteral("Help: Turning On the Debug Bridge"));
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(HelpTopics::stored(), HelpTopic::debugBridge);
        QCOMPARE(browser.opened.size(), 1);

        // A button given another topic opens that one, and says so.
        button.setTopic(HelpTopic::onTheBar);
        QCOMPARE(button.toolTip(), QStringLiteral("Settings on the DiveVez Itself"));
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(HelpTopics::stored(), HelpTopic::onTheBar);
    }

    void detailsStartClosedAndCanBeCopied()
    {
        DetailsDisclosure details(QStringLiteral("How to get a key"));
        QLabel *paragraph = details.addParagraph(QStringLiteral("Open <b>Settings</b> → API and create a key."));
        details.show();
        QVERIFY(QTest::qWaitForWindowExposed(&details));
        QCOMPARE(details.toggle()->text(), QStringLiteral("How to get a key"));
        QVERIFY(!details.isExpanded());
        QVERIFY(!paragraph->isVisible());

        QTest::mouseClick(details.toggle(), Qt::LeftButton);
        QVERIFY(details.isExpanded());
        QVERIFY(paragraph->isVisible());
        QCOMPARE(paragraph->textFormat(), Qt::PlainText);
        QVERIFY(paragraph->textInteractionFlags() & Qt::TextSelectableByMouse);
        QCOMPARE(paragraph->palette().color(QPalette::WindowText), DesignKit::color(DesignKit::ColorRole::secondaryLabel));

        // A section built anew is closed again.
        DetailsDisclosure again(QStringLiteral("How to get a key"));
        QVERIFY(!again.isExpanded());
    }

    void footnoteWrapsInFull()
    {
        QWidget pane;
        auto *layout = new QVBoxLayout(&pane);
        const QString text = QStringLiteral(
            "Quillmor keeps running when you close its window, so the bar apps keep their data. Open it again from "
            "the menu bar icon. While a Quillmor window is open, Quillmor is in the Dock and has its menu bar.");
        auto *note = new Footnote(text, &pane);
        layout->addWidget(note);
        layout->addStretch(1);
        pane.resize(240, 500);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(note->text(), text);
        QCOMPARE(note->textFormat(), Qt::PlainText);
        QVERIFY(note->height() >= note->heightForWidth(note->width()));
        QVERIFY(note->height() > 3 * note->fontMetrics().height());
        QVERIFY(note->width() >= 240 - 2 * layout->contentsMargins().left() - 1);
    }

    void locationSummary_data()
    {
        QTest::addColumn<Location>("location");
        QTest::addColumn<QString>("summary");
        QTest::newRow("manual coordinates") << Location{true, {}, QStringLiteral("52.3676"), QStringLiteral("4.9041")}
                                            << "52.3676, 4.9041";
        QTest::newRow("manual city") << Location{true, QStringLiteral("Amsterdam"), QStringLiteral("52.3676"),
                                                 QStringLiteral("4.9041")}
                                     << "Amsterdam";
        QTest::newRow("auto") << Location{false, QStringLiteral("Amsterdam"), QStringLiteral("1"), QStringLiteral("2")}
                              << "Same as this computer";
        QTest::newRow("manual as typed") << Location{true, {}, QStringLiteral(" 52,37"), QString()} << " 52,37, ";
    }

    void locationSummary()
    {
        QFETCH(Location, location);
        QFETCH(QString, summary);
        QCOMPARE(LocationSummaryRow::summary(location), summary);
        LocationSummaryRow row;
        row.setLocation(location);
        QCOMPARE(row.summaryLabel()->text(), summary);
        QCOMPARE(row.summaryLabel()->textFormat(), Qt::PlainText);
    }

    void locationRowOpensLocationSettings()
    {
        SettingsWindowFixture sources;
        UserDefaults::setString(QStringLiteral("settingsTab"), QStringLiteral("privacy"));
        LocationSummaryRow row;
        QCOMPARE(row.label()->text(), QStringLiteral("Location"));
        QCOMPARE(row.changeButton()->text(), QStringLiteral("Change…"));
        row.show();
        QTest::mouseClick(row.changeButton(), Qt::LeftButton);
        QVERIFY(SettingsWindow::instance());
        QCOMPARE(SettingsWindow::instance()->currentTab(), SettingsTab::location);
        QCOMPARE(UserDefaults::string(QStringLiteral("settingsTab")), QStringLiteral("location"));
        QPointer<SettingsWindow> window = SettingsWindow::instance();
        window->close();
        QTRY_VERIFY(!window);
    }
};

QUILLMOR_TEST(PaneViewsTest)
#include "PaneViewsTest.moc"
