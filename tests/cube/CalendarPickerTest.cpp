#include "core/AppSettings.h"
#include "cube/pages/CalendarPicker.h"
#include "platform/IcsCalendarStore.h"
#include "support/IcsFixtures.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/labels/StatusLabel.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

void pickerChooseLocations(const QStringList &paths)
{
    QSettings(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac")).setValue(CalendarSource::locationsKey, paths);
    IcsCalendarStore::clearCache();
}

std::unique_ptr<AppSettings> pickerSettings(const QString &folder)
{
    return std::make_unique<AppSettings>(SettingsSecrets{[] { return std::optional<QString>(); },
                                                         [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                                         folder);
}

// The calendarIDs the settings file holds now.
QStringList pickerSavedIds(const QString &folder)
{
    QFile file(QDir(folder).filePath(QString::fromLatin1(AppSettings::fileName)));
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no file>")};
    QStringList ids;
    for (const QJsonValue &id : QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("calendarIDs")).toArray())
        ids << id.toString();
    return ids;
}

QString pickerCanonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// Two accounts: Work and Home at "iCloud", Team at "Exchange".
struct PickerCalendars {
    QTemporaryDir root;
    QTemporaryDir settingsFolder;
    QString work;
    QString home;
    QString team;
    std::unique_ptr<AppSettings> settings;

    PickerCalendars()
    {
        work = pickerCanonical(IcsFixtures::vdir(root.path(), QStringLiteral("iCloud"), QStringLiteral("w"), QStringLiteral("Work")));
        home = pickerCanonical(IcsFixtures::vdir(root.path(), QStringLiteral("iCloud"), QStringLiteral("h"), QStringLiteral("<i>Home</i>")));
        team = pickerCanonical(IcsFixtures::vdir(root.path(), QStringLiteral("Exchange"), QStringLiteral("t"), QStringLiteral("Team")));
        pickerChooseLocations({root.path()});
        settings = pickerSettings(settingsFolder.path());
    }
};

QCheckBox *pickerBox(const CalendarPicker &picker, const QString &id)
{
    for (QCheckBox *box : picker.calendarBoxes()) {
        if (box->objectName() == id)
            return box;
    }
    return nullptr;
}

QStringList pickerTicked(const CalendarPicker &picker)
{
    QStringList ticked;
    for (QCheckBox *box : picker.calendarBoxes()) {
        if (box->isChecked())
            ticked << box->accessibleName();
    }
    return ticked;
}

} // namespace

class CalendarPickerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }
    void cleanup()
    {
        pickerChooseLocations({});
        CalendarSource::setChooser({});
    }

    // Rows of one account stand together, by title; titles are plain text.
    void listsByAccountThenTitle()
    {
        PickerCalendars cals;
        CalendarPicker picker(*cals.settings);
        picker.show();
        QCOMPARE(picker.auth(), CalAuth::authorized);
        QStringList rows;
        for (const CalendarSource::CalInfo &info : picker.calendars())
            rows << info.source + QLatin1Char('/') + info.title;
        QCOMPARE(rows, (QStringList{"Exchange/Team", "iCloud/<i>Home</i>", "iCloud/Work"}));
        QCOMPARE(picker.calendarBoxes().size(), 3);
        for (QLabel *label : picker.findChildren<QLabel *>()) {
            if (label->text().contains(QLatin1Char('<')))
                QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QVERIFY(!picker.accessLabel());
        QVERIFY(!picker.emptyLabel());
    }

    // Ticks append in tick order and save at once; unticking removes every copy; "Show All"
    // clears the choice and goes away.
    void tickingAndShowAll()
    {
        PickerCalendars cals;
        CalendarPicker picker(*cals.settings);
        picker.show();
        QCOMPARE(picker.summaryLabel()->text(), QStringLiteral("All calendars are shown. Tick some to limit the card."));
        QVERIFY(!picker.showAllButton());

        pickerBox(picker, cals.work)->click();
        pickerBox(picker, cals.team)->click();
        QCOMPARE(cals.settings->calendarIDs(), (QStringList{cals.work, cals.team}));
        QCOMPARE(pickerSavedIds(cals.settingsFolder.path()), (QStringList{cals.work, cals.team}));
        QCOMPARE(picker.summaryLabel()->text(), QStringLiteral("2 selected."));
        QCOMPARE(pickerTicked(picker), (QStringList{"Team", "Work"}));
        QVERIFY(picker.showAllButton());

        // An edited file may hold an identifier twice: unticking removes both.
        cals.settings->setCalendarIDs({cals.work, cals.home, cals.work});
        QCOMPARE(picker.summaryLabel()->text(), QStringLiteral("3 selected."));
        pickerBox(picker, cals.work)->click();
        QCOMPARE(cals.settings->calendarIDs(), QStringList{cals.home});
        QCOMPARE(pickerSavedIds(cals.settingsFolder.path()), QStringList{cals.home});

        picker.showAllButton()->click();
        QVERIFY(cals.settings->calendarIDs().isEmpty());
        QVERIFY(pickerSavedIds(cals.settingsFolder.path()).isEmpty());
        QVERIFY(!picker.showAllButton());
        QVERIFY(pickerTicked(picker).isEmpty());
        QCOMPARE(picker.summaryLabel()->text(), QStringLiteral("All calendars are shown. Tick some to limit the card."));
    }

    // A deleted calendar drops out of the list but stays counted.
    void deletedCalendarStillCounted()
    {
        PickerCalendars cals;
        cals.settings->setCalendarIDs({cals.work, cals.home});
        QVERIFY(QDir(cals.home).removeRecursively());
        IcsCalendarStore::clearCache();
        CalendarPicker picker(*cals.settings);
        picker.show();
        QCOMPARE(picker.calendarBoxes().size(), 2);
        QCOMPARE(picker.summaryLabel()->text(), QStringLiteral("2 selected."));
        QCOMPARE(pickerTicked(picker), QStringList{"Work"});
        QVERIFY(picker.showAllButton());
    }

    void summaryUsesTheLocale()
    {
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QStringList many;
        for (int i = 0; i < 1200; ++i)
            many << QString::number(i);
        const QString said = CalendarPicker::summary(many);
        QLocale::setDefault(before);
        QCOMPARE(said, QStringLiteral("1.200 selected."));
    }

    // No access: the access row. "Ask for Access" goes through the calendar source; a refusal
    // shows the same row, a readable pick the list.
    void askingForAccess()
    {
        const QTemporaryDir settingsFolder;
        const QTemporaryDir root;
        IcsFixtures::vdir(root.path(), QStringLiteral("iCloud"), QStringLiteral("w"), QStringLiteral("Work"));
        std::unique_ptr<AppSettings> settings = pickerSettings(settingsFolder.path());
        std::optional<QString> pick;
        int asked = 0;
        CalendarSource::setChooser([&pick, &asked](QWidget *) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            co_return pick;
        });
        CalendarPicker picker(*settings);
        picker.show();
        QCOMPARE(picker.auth(), CalAuth::notDetermined);
        QVERIFY(picker.accessLabel());
        QCOMPARE(picker.accessLabel()->kind(), StatusKind::attention);
        QVERIFY(picker.accessLabel()->text().startsWith(QStringLiteral("Calendar access is off for Quillmor.")));
        QVERIFY(!picker.summaryLabel());

        picker.askButton()->click(); // cancelled
        QCOMPARE(asked, 1);
        QTRY_VERIFY(picker.askButton() && picker.askButton()->isEnabled());
        QVERIFY(picker.accessLabel());
        QVERIFY(CalendarSource::locations().isEmpty());

        pick = root.path();
        picker.askButton()->click();
        QTRY_COMPARE(picker.auth(), CalAuth::authorized);
        QCOMPARE(asked, 2);
        QCOMPARE(CalendarSource::locations(), QStringList{QFileInfo(root.path()).absoluteFilePath()});
        QVERIFY(!picker.accessLabel());
        QCOMPARE(picker.calendarBoxes().size(), 1);
    }

    void accessButNoCalendars()
    {
        const QTemporaryDir settingsFolder;
        const QTemporaryDir root;
        pickerChooseLocations({root.path()});
        std::unique_ptr<AppSettings> settings = pickerSettings(settingsFolder.path());
        settings->setCalendarIDs({QStringLiteral("/gone")});
        CalendarPicker picker(*settings);
        picker.show();
        QCOMPARE(picker.auth(), CalAuth::authorized);
        QVERIFY(picker.emptyLabel());
        QCOMPARE(picker.emptyLabel()->text(), QStringLiteral("No calendars found."));
        QVERIFY(!picker.summaryLabel());
        QVERIFY(!picker.showAllButton());
        QVERIFY(!picker.accessLabel());
    }
};

QUILLMOR_TEST(CalendarPickerTest)
#include "CalendarPickerTest.moc"
