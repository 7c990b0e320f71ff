#include "TideTestTypes.h"
#include "core/AppSettings.h"
#include "core/SettingsSecrets.h"
#include "design/DesignKit.h"
#include "feeds/tide/TideSettings.h"
#include "feeds/tide/TideStationPickerSheet.h"
#include "support/PanePictures.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "mainwindow/Screenshot.h"
#include "views/labels/StatusLabel.h"
#include "views/rows/RemoveMark.h"
#include "views/rows/ReorderableRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {
using Entry = TideStations::Entry;

QList<Entry> catalogue()
{
    const QDateTime when(QDate(2026, 3, 14), QTime(11, 50), QTimeZone::utc());
    return {{"delfzijl", "Delfzijl", true, 112, when},
            {"hoekvanholland", "Hoek van Holland", true, 0, when},
            {"ijmuiden.buitenhaven", "IJmuiden, buitenhaven", true, 7, when},
            {"lobith", "Lobith", false, 1045, when},
            {"vlissingen", "Vlissingen", true, -35, when}};
}

TideStationPickerSheet::Load answering(TideStations::Listed listed)
{
    return [listed]() -> QCoro::Task<TideStations::Listed> { co_return listed; };
}

std::unique_ptr<AppSettings> settingsIn(const QString &folder)
{
    return std::make_unique<AppSettings>(
        SettingsSecrets{[] { return std::optional<QString>(); }, [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
        folder);
}

QStringList stationCodes(const QList<TideStation> &stations)
{
    QStringList list;
    for (const TideStation &station : stations)
        list.append(station.code);
    return list;
}
} // namespace

// The tide pane and the gauge picker offscreen: the list's limits, saving, the picker's
// filter and count, and a failed load.
class TidePanesTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    void filter_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("tideOnly");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("everything not taken") << "" << false << QStringList{"delfzijl", "ijmuiden.buitenhaven", "lobith", "vlissingen"};
        QTest::newRow("case and blanks don't matter") << " \tVLISS " << false << QStringList{"vlissingen"};
        QTest::newRow("a part of a code") << "n.bui" << false << QStringList{"ijmuiden.buitenhaven"};
        QTest::newRow("tide only") << "" << true << QStringList{"delfzijl", "ijmuiden.buitenhaven", "vlissingen"};
        QTest::newRow("a taken gauge is hidden") << "hoek" << false << QStringList{};
        QTest::newRow("accents are not ignored") << "é" << false << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, query);
        QFETCH(bool, tideOnly);
        QFETCH(QStringList, shown);
        QStringList got;
        for (const Entry &entry : TideStationPickerSheet::shown(catalogue(), {"hoekvanholland"}, query, tideOnly))
            got.append(entry.code);
        QCOMPARE(got, shown);
    }

    void levelSigns()
    {
        QCOMPARE(TideStationPickerSheet::levelText(7), "+7 cm NAP");
        QCOMPARE(TideStationPickerSheet::levelText(0), "0 cm NAP");
        QCOMPARE(TideStationPickerSheet::levelText(-35), "-35 cm NAP");
    }

    void pickerCountsAndPicks()
    {
        QList<TideStation> picked;
        TideStationPickerSheet picker({"hoekvanholland"}, [&](const TideStation &station) { picked.append(station); },
                                 answering({catalogue(), std::nullopt}));
        picker.show();
        QTRY_VERIFY(!picker.isLoading());
        QCOMPARE(picker.countLine(), "4 of 5 gauges that reported in the last two days");
        picker.findChild<QCheckBox *>("tideOnly")->setChecked(true);
        QCOMPARE(picker.countLine(), "3 of 5 gauges that reported in the last two days");
        QVERIFY(!Screenshot::save(&picker, "tide-picker").isEmpty());
        picker.findChild<QLineEdit *>("tideSearch")->setText("vlis");
        picker.pick(0);
        QCOMPARE(picked, (QList<TideStation>{{"vlissingen", "Vlissingen", true}}));
        QCOMPARE(picker.result(), int(QDialog::Accepted));
    }

    // The gauge codes, levels and times are secondary text: in the row of a list, in the
    // secondary colour of the look in use, never the list's own text colour, after a change
    // of look too.
    void pickerSecondaryText()
    {
        TideStationPickerSheet picker({}, {}, answering({catalogue(), std::nullopt}));
        picker.show();
        QTRY_VERIFY(!picker.isLoading());
        QLabel *code = nullptr;
        for (QLabel *label : picker.findChild<QListWidget *>("tideList")->findChildren<QLabel *>()) {
            if (label->text() == u"delfzijl")
                code = label;
        }
        QVERIFY(code);
        const auto colours = [](const QImage &shot) {
            QSet<QRgb> seen;
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x)
                    seen.insert(shot.pixel(x, y) | 0xff000000u);
            }
            return seen;
        };
        for (const QPalette &look : {ViewTestLook::dark(), ViewTestLook::light()}) {
            QApplication::setPalette(look);
            QCoreApplication::processEvents();
            const QSet<QRgb> seen = colours(code->grab().toImage());
            const QColor secondary = DesignKit::color(DesignKit::ColorRole::secondaryLabel, look);
            QVERIFY2(seen.contains(secondary.rgb()), qPrintable(secondary.name()));
            QVERIFY(!seen.contains(look.color(QPalette::Text).rgb()));
            QVERIFY(!seen.contains(look.color(QPalette::WindowText).rgb()));
        }
        QApplication::setPalette(ViewTestLook::light());
    }

    void pickerFailedLoad()
    {
        int picks = 0;
        TideStationPickerSheet picker({}, [&](const TideStation &) { ++picks; }, answering({{}, "Rijkswaterstaat answered HTTP 503"}));
        picker.show();
        QTRY_VERIFY(!picker.isLoading());
        QCOMPARE(picker.findChild<StatusLabel *>("tidePickerError")->text(), "Could not load the gauges: Rijkswaterstaat answered HTTP 503");
        QCOMPARE(picker.countLine(), "0 of 0 gauges that reported in the last two days");
        picker.reject();
        QCOMPARE(picks, 0);
    }

    void paneLimitsAndDefaults()
    {
        QTemporaryDir folder;
        const auto settings = settingsIn(folder.path());
        const QString file = folder.filePath("tide.json");
        TideSettings pane(PaneContext{.pageId = "tide", .settings = *settings}, TideSettings::Seams{file, answering({catalogue(), std::nullopt})});
        pane.show();
        QCOMPARE(stationCodes(pane.stations()), stationCodes(TideStations::defaults()));
        QVERIFY(!pane.defaultButton()->isEnabled());
        QVERIFY(pane.addButton()->isEnabled());
        PanePictures::save(&pane, "tide-settings");

        pane.openPicker();
        QVERIFY(pane.picker());
        QTRY_VERIFY(!pane.picker()->isLoading());
        QCOMPARE(pane.picker()->countLine(), "4 of 5 gauges that reported in the last two days");
        pane.picker()->pick(0); // Delfzijl
        QCOMPARE(pane.stations().size(), 4);
        QVERIFY(!pane.addButton()->isEnabled());
        QVERIFY(pane.defaultButton()->isEnabled());
        QCOMPARE(stationCodes(TideStations::load(file)).last(), "delfzijl");

        pane.rows()->step(3, -1);
        QCOMPARE(stationCodes(pane.stations()).at(2), "delfzijl");
        pane.defaultButton()->click();
        QCOMPARE(pane.stations(), TideStations::defaults());
        QVERIFY(!pane.defaultButton()->isEnabled());
    }

    void paneRemoval()
    {
        QTemporaryDir folder;
        const auto settings = settingsIn(folder.path());
        const QString file = folder.filePath("tide.json");
        QVERIFY(!TideStations::save({{"lobith", "Lobith", false}, {"vlissingen", "Vlissingen", true}}, file));
        TideSettings pane(PaneContext{.pageId = "tide", .settings = *settings}, TideSettings::Seams{file, {}});
        pane.show();
        pane.askToRemove(0);
        auto *question = pane.findChild<QMessageBox *>();
        QVERIFY(question);
        QCOMPARE(question->text(), "Remove Lobith?");
        question->reject(); // Cancel: nothing changes
        QCOMPARE(stationCodes(TideStations::load(file)), (QStringList{"lobith", "vlissingen"}));
        pane.askToRemove(0);
        QTRY_VERIFY(pane.findChild<QMessageBox *>());
        QMessageBox *again = pane.findChildren<QMessageBox *>().last();
        for (QAbstractButton *button : again->buttons()) {
            if (button->text() == "Remove")
                button->click();
        }
        QTRY_COMPARE(stationCodes(pane.stations()), QStringList{"vlissingen"});
        QVERIFY(!pane.removeMark(0)->isEnabled()); // the last one stays
    }

    void failedSaveKeepsTheRows()
    {
        QTemporaryDir folder;
        const auto settings = settingsIn(folder.path());
        Fixture::write(folder.path(), "blocked", "a file where the folder would be");
        TideSettings pane(PaneContext{.pageId = "tide", .settings = *settings}, TideSettings::Seams{folder.filePath("blocked/tide.json"), {}});
        pane.show();
        pane.save({{"lobith", "Lobith", false}});
        QVERIFY(pane.saveError() && pane.saveError()->startsWith("Could not save: "));
        QCOMPARE(pane.stations(), TideStations::defaults());
        QVERIFY(pane.findChild<StatusLabel *>("tideSaveError")->isVisible());
    }
};

QUILLMOR_TEST(TidePanesTest)
#include "TidePanesTest.moc"
