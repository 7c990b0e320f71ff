/*
 * Tests reading and writing settings.json through AppSettings and AppSettingsDocument. Most tests
 * build a document from SettingsFixture::requiredKeys() plus extra keys, open AppSettings on it,
 * and check loaded values, clamping, fallbacks to defaults, write counts and that a rewritten file
 * reads back the same. A document that fails to decode leaves the file untouched and the defaults
 * in use until the first change; that first save copies the unreadable file aside. Pinned byte
 * strings fix the exact encoded form, and meta-object checks tie each file key to a writable
 * property with a matching change signal.
 */
#include "core/AppSettingsDocument.h"
#include "core/SettingsFixture.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

namespace {
// Returns base with every key of extra inserted, extra winning on a clash; base is taken by value,
// so the caller's object is left as it was.
QJsonObject merged(QJsonObject base, const QJsonObject &extra)
{
    for (auto it = extra.begin(); it != extra.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// Only the prefix is matched, because the reason after the colon differs with each kind of
// failure.
const QRegularExpression kReadMessage(QStringLiteral("^Quillmor: settings.json could not be read, using defaults: "));

// Every published setting at its default (the key is not a setting of the file).
AppSettings::Values defaults() { return AppSettings::Values{}; }

// A file of an earlier version in which every key differs from its default.
QByteArray everyKeySet()
{
    // Keys left out here (units, locationMode, the manual location and clock24h) come from
    // requiredKeys. Some values are odd on purpose: a negative vivoSeconds, an unknown theme,
    // blank and padded coin names, and a lower-case contact id, all of which must survive
    // decoding.
    return SettingsFixture::document(merged(SettingsFixture::requiredKeys(), {
        {"vivoThemes", QJsonArray{"date", "crypto", "nonsense"}}, {"vivoSeconds", -5},
        {"coreCards", QJsonArray{"CPU", "APP:com.example.app"}}, {"quillmorPagePublished", true},
        {"accuWeatherKey", " k3y "}, {"vivoRotationOn", true}, {"vivoLayerCount", 4}, {"vivoSwitchMode", "button"},
        {"vivoPicturePath", QStringLiteral("/home/ann/Bilder/d\u00f6g \"1\".jpg")}, {"dateStyle", "numeric"},
        {"dateShowWeekday", false}, {"dateShowYear", false}, {"cryptoCoins", QJsonArray{"bitcoin", "", " solana "}},
        {"cryptoCurrency", "usd"}, {"calendarIDs", QJsonArray{"work", "home"}}, {"claudePlan", "max20"},
        {"claudeDailyBudget", qint64(9007199254740993)}, {"claudeNotifyWaiting", false}, {"presenceWake", true},
        {"presenceSleepMinutes", 0}, {"barFirewall", true}, {"flightsRadiusKm", 25}, {"newsSource", "bbc"},
        {"earthMinMag", 4.5}, {"earthCenter", "turn"}, {"seoURL", "https://example.org/a?b=c&d=e"},
        {"portfolioCurrency", "CHF"}, {"portfolioMinValue", 0.25}, {"statusServices", QJsonArray{"zoom", "github"}},
        {"actionsDays", 14}, {"actionsForks", true}, {"jiraSite", "acme.atlassian.net"}, {"jiraBoard", 12},
        {"jiraOnlyMine", true}, {"booksHide", true}, {"trafficWindow", 60}, {"routerAddress", "router.lan"},
        {"routerHTTPS", true}, {"chessUser", "magnus"}, {"chessPuzzle", false},
        {"teamsContacts", QJsonArray{QJsonObject{{"id", "0b5d0c9e-7d1f-4c3a-9a55-1f2e3d4c5b6a"}, {"name", "Ann"},
                                                 {"email", "ann@example.org"}, {"account", "me@example.org"}}}},
        {"teamsCalendars", QJsonArray{"Work"}}, {"teamsAllMeetings", false}, {"walkDog", "Bo"}, {"walkHours", 2.5},
        {"walkMinutes", 45}, {"walkFrom", 6}, {"walkTo", 24}, {"walkWeather", false},
        {"walkCalendars", QJsonArray{"Family"}}, {"barCycle", true}, {"barCycleMinutes", 10},
        {"barCyclePages", QJsonArray{"weather", "news"}},
    }));
}
// The same, as this version writes it: keys sorted, compact, the key only when asked for.
const QByteArray kEveryKeySetBytes =
    "{\"accuWeatherKey\":\" k3y \",\"actionsDays\":14,\"actionsForks\":true,\"barCycle\":true,"
    "\"barCycleMinutes\":10,\"barCyclePages\":[\"weather\",\"news\"],\"barFirewall\":true,"
    "\"booksHide\":true,\"calendarIDs\":[\"work\",\"home\"],\"chessPuzzle\":false,\"chessUser\":\"magnus\","
    "\"claudeDailyBudget\":9007199254740993,\"claudeNotifyWaiting\":false,\"claudePlan\":\"max20\","
    "\"clock24h\":false,\"coreCards\":[\"CPU\",\"APP:com.example.app\"],\"cryptoCoins\":[\"bitcoin\",\"\","
    "\" solana \"],\"cryptoCurrency\":\"usd\",\"dateShowWeekday\":false,\"dateShowYear\":false,"
    "\"dateStyle\":\"numeric\",\"earthCenter\":\"turn\",\"earthMinMag\":4.5,\"flightsRadiusKm\":25,"
    "\"jiraBoard\":12,\"jiraOnlyMine\":true,\"jiraSite\":\"acme.atlassian.net\","
    "\"locationMode\":\"manual\",\"manualCity\":\"Zwolle\",\"manualLat\":\"52.51\",\"manualLon\":\"6.09\","
    "\"newsSource\":\"bbc\",\"portfolioCurrency\":\"CHF\",\"portfolioMinValue\":0.25,"
    "\"presenceSleepMinutes\":0,\"presenceWake\":true,\"quillmorPagePublished\":true,"
    "\"routerAddress\":\"router.lan\",\"routerHTTPS\":true,"
    "\"seoURL\":\"https://example.org/a?b=c&d=e\",\"statusServices\":[\"zoom\",\"github\"],"
    "\"teamsAllMeetings\":false,\"teamsCalendars\":[\"Work\"],"
    "\"teamsContacts\":[{\"account\":\"me@example.org\",\"email\":\"ann@example.org\","
    "\"id\":\"0B5D0C9E-7D1F-4C3A-9A55-1F2E3D4C5B6A\",\"name\":\"Ann\"}],\"trafficWindow\":60,"
    "\"units\":\"imperial\",\"vivoLayerCount\":4,"
    "\"vivoPicturePath\":\"/home/ann/Bilder/d\xc3\xb6g \\\"1\\\".jpg\",\"vivoRotationOn\":true,"
    "\"vivoSeconds\":-5,\"vivoSwitchMode\":\"button\",\"vivoThemes\":[\"date\",\"crypto\",\"nonsense\"],"
    "\"walkCalendars\":[\"Family\"],\"walkDog\":\"Bo\",\"walkFrom\":6,\"walkHours\":2.5,\"walkMinutes\":45,"
    "\"walkTo\":24,\"walkWeather\":false}";
// A file of every default.
const QByteArray kDefaultBytes =
    "{\"actionsDays\":7,\"actionsForks\":false,\"barCycle\":false,\"barCycleMinutes\":3,"
    "\"barCyclePages\":[],\"barFirewall\":false,\"booksHide\":false,\"calendarIDs\":[],"
    "\"chessPuzzle\":true,\"chessUser\":\"\",\"claudeDailyBudget\":0,\"claudeNotifyWaiting\":true,"
    "\"claudePlan\":\"max5\",\"clock24h\":true,\"coreCards\":[\"TIME\",\"WORLD_TIME\",\"CPU\",\"MEMORY\"],"
    "\"cryptoCoins\":[\"ethereum\",\"ripple\",\"\",\"\",\"\"],\"cryptoCurrency\":\"eur\","
    "\"dateShowWeekday\":true,\"dateShowYear\":true,\"dateStyle\":\"long\",\"earthCenter\":\"home\","
    "\"earthMinMag\":2.5,\"flightsRadiusKm\":3,\"jiraBoard\":0,\"jiraOnlyMine\":false,\"jiraSite\":\"\","
    "\"locationMode\":\"auto\",\"manualCity\":\"\",\"manualLat\":\"\",\"manualLon\":\"\",\"newsSource\":\"cnn\","
    "\"portfolioCurrency\":\"EUR\",\"portfolioMinValue\":10,\"presenceSleepMinutes\":10,"
    "\"presenceWake\":false,\"quillmorPagePublished\":false,\"routerAddress\":\"\","
    "\"routerHTTPS\":false,\"seoURL\":\"\",\"statusServices\":[\"m365\",\"azure\",\"aws\",\"gcp\","
    "\"workspace\",\"github\",\"cloudflare\",\"slack\",\"zoom\",\"atlassian\",\"claude\",\"openai\"],"
    "\"teamsAllMeetings\":true,\"teamsCalendars\":[],\"teamsContacts\":[],\"trafficWindow\":10,"
    "\"units\":\"metric\",\"vivoLayerCount\":1,\"vivoPicturePath\":\"\",\"vivoRotationOn\":false,"
    "\"vivoSeconds\":30,\"vivoSwitchMode\":\"timed\",\"vivoThemes\":[\"weather\"],\"walkCalendars\":[],"
    "\"walkDog\":\"\",\"walkFrom\":7,\"walkHours\":4,\"walkMinutes\":30,\"walkTo\":22,\"walkWeather\":true}";
// A value of the property's type other than `value`.
QVariant otherValue(const QMetaProperty &property, const QVariant &value)
{
    // For an enum it returns the name of the case after the current one, wrapping to the first;
    // with three cases the last maps to the first. Writing the name as text relies on
    // QMetaProperty::write converting it to the enum.
    if (property.isEnumType()) {
        const QMetaEnum cases = property.enumerator();
        for (int i = 0; i < cases.keyCount(); ++i) {
            if (cases.value(i) == value.toInt())
                return QString::fromLatin1(cases.key((i + 1) % cases.keyCount()));
        }
    }
    // Other types change by kind: a Bool is flipped, numbers get one added, and text or a text
    // list gets an "x" appended.
    switch (value.typeId()) {
    case QMetaType::Bool:
        return !value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() + 1;
    case QMetaType::Double:
        return value.toDouble() + 1;
    case QMetaType::QString:
        return value.toString() + QStringLiteral("x");
    case QMetaType::QStringList:
        return value.toStringList() << QStringLiteral("x");
    }
    // A contact list gets one default contact appended. Any other type yields an invalid QVariant,
    // which the caller's isValid check catches.
    if (value.canConvert<QList<TeamsContact>>())
        return QVariant::fromValue(value.value<QList<TeamsContact>>() << TeamsContact{});
    return {};
}
} // namespace

class AppSettingsFileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row adds keys to the required ones and names a property and the value it must hold
    // after loading. Out-of-range numbers are clamped (walkHours 0.5 reads as 1.0 and 20 as 12.0;
    // walkMinutes 3 reads as 10 and 500 as 120). Values outside a fixed set fall back to the
    // default (walkFrom 24 reads as 7, actionsDays 5 as 7). Legacy keys stand in only when the new
    // key is absent.
    void loadRules_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("expected");
        // Converts the key to QString here so rows can pass plain literals.
        auto row = [](const char *name, QJsonObject extra, const char *key, QVariant expected) {
            QTest::newRow(name) << extra << QString::fromLatin1(key) << expected;
        };
        row("required keys as read", {}, "locationMode", QVariant::fromValue(AppSettings::LocationMode::manual));
        row("walkHours below range", {{"walkHours", 0.5}}, "walkHours", 1.0);
        row("walkHours above range", {{"walkHours", 20}}, "walkHours", 12.0);
        row("walkMinutes above range", {{"walkMinutes", 500}}, "walkMinutes", qint64(120));
        row("walkMinutes below range", {{"walkMinutes", 3}}, "walkMinutes", qint64(10));
        // An optional key holding null counts as absent and gets its default, whereas a null
        // required key rejects the whole document.
        row("walkMinutes null is absent", {{"walkMinutes", QJsonValue::Null}}, "walkMinutes", qint64(30));
        row("walkFrom 24 refused", {{"walkFrom", 24}}, "walkFrom", qint64(7));
        row("walkFrom -1 refused", {{"walkFrom", -1}}, "walkFrom", qint64(7));
        row("walkTo 24 accepted", {{"walkTo", 24}}, "walkTo", qint64(24));
        row("walkTo 25 refused", {{"walkTo", 25}}, "walkTo", qint64(22));
        row("actionsDays 5 refused", {{"actionsDays", 5}}, "actionsDays", qint64(7));
        row("actionsDays 14 accepted", {{"actionsDays", 14}}, "actionsDays", qint64(14));
        row("trafficWindow 60 accepted", {{"trafficWindow", 60}}, "trafficWindow", qint64(60));
        row("trafficWindow 5 refused", {{"trafficWindow", 5}}, "trafficWindow", qint64(10));
        row("barCycleMinutes 2 refused", {{"barCycleMinutes", 2}}, "barCycleMinutes", qint64(3));
        row("barCycleMinutes 10 accepted", {{"barCycleMinutes", 10}}, "barCycleMinutes", qint64(10));
        row("earthMinMag 3.0 refused", {{"earthMinMag", 3.0}}, "earthMinMag", 2.5);
        row("earthMinMag 4.5 accepted", {{"earthMinMag", 4.5}}, "earthMinMag", 4.5);
        row("earthCenter Home refused", {{"earthCenter", "Home"}}, "earthCenter", QStringLiteral("home"));
        row("earthCenter turn accepted", {{"earthCenter", "turn"}}, "earthCenter", QStringLiteral("turn"));
        row("portfolioCurrency lower case refused", {{"portfolioCurrency", "usd"}}, "portfolioCurrency", QStringLiteral("EUR"));
        row("portfolioCurrency CHF accepted", {{"portfolioCurrency", "CHF"}}, "portfolioCurrency", QStringLiteral("CHF"));
        row("jiraBoard negative", {{"jiraBoard", -4}}, "jiraBoard", qint64(0));
        row("jiraBoard positive", {{"jiraBoard", 12}}, "jiraBoard", qint64(12));
        row("rotateSeconds stands in for vivoSeconds", {{"rotateSeconds", 45}}, "vivoSeconds", qint64(45));
        row("vivoSeconds wins over rotateSeconds", {{"rotateSeconds", 45}, {"vivoSeconds", 20}}, "vivoSeconds", qint64(20));
        row("vivoSeconds any value", {{"vivoSeconds", -5}}, "vivoSeconds", qint64(-5));
        // A double with no fraction reads as an integer; 2.5 in the same place rejects the
        // document instead.
        row("whole number as integer", {{"vivoSeconds", 3.0}}, "vivoSeconds", qint64(3));
        row("enabledThemes stands in for vivoThemes", {{"enabledThemes", QJsonArray{"music"}}}, "vivoThemes", QStringList{"music"});
        row("vivoThemes default", {}, "vivoThemes", QStringList{"weather"});
        row("vivoThemes keep unknown texts", {{"vivoThemes", QJsonArray{"cpu", "nonsense"}}}, "vivoThemes", QStringList{"cpu", "nonsense"});
        // An empty list falls back to the built-in service list, while two spellings of one
        // service come out as a single entry.
        row("empty statusServices", {{"statusServices", QJsonArray{}}}, "statusServices", CloudStatus::defaults());
        row("statusServices sanitized", {{"statusServices", QJsonArray{" Zoom", "zoom"}}}, "statusServices", QStringList{"zoom"});
        row("cryptoCoins any length", {{"cryptoCoins", QJsonArray{"bitcoin"}}}, "cryptoCoins", QStringList{"bitcoin"});
        row("cryptoCurrency any text", {{"cryptoCurrency", "XYZ"}}, "cryptoCurrency", QStringLiteral("XYZ"));
        row("legacy keys read and ignored",
            {{"coreSeconds", 12}, {"coreThemes", QJsonArray{"x"}}, {"clockStyle", "analog"}, {"clockSeconds", true}, {"worldClockZones", QJsonArray{}}},
            "vivoSeconds", qint64(30));
        row("unknown key ignored", {{"someday", QJsonObject{}}}, "vivoSeconds", qint64(30));
        // Enums are stored as case names; "short" maps to the short_ case.
        row("enum as case name", {{"dateStyle", "short"}}, "dateStyle", QVariant::fromValue(AppSettings::DateStyle::short_));
    }
    void loadRules()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(QString, key);
        QFETCH(QVariant, expected);
        SettingsFixture fixture;
        fixture.writeFile(SettingsFixture::document(merged(SettingsFixture::requiredKeys(), extra)));
        const auto settings = fixture.open();
        // The key doubles as the property name, looked up through the meta-object.
        QCOMPARE(settings->property(key.toLatin1().constData()), expected);
        // Loading rewrote the file once, in a form that reads back the same.
        QCOMPARE(fixture.writes(), 1);
        // Reopening reads the rewritten file, so equal values show the rewrite lost nothing.
        QCOMPARE(fixture.open()->values(), settings->values());
    }

    // Each row holds a document that must be rejected whole, and a text the error message must
    // contain.
    void rejectsWholeDocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("named");
        const QJsonObject required = SettingsFixture::requiredKeys();
        // One row per required key with just that key removed; the message must name the missing
        // key.
        for (const QString &key : required.keys()) {
            QJsonObject without = required;
            without.remove(key);
            QTest::addRow("without %s", qPrintable(key)) << SettingsFixture::document(without) << key;
        }
        auto row = [&](const char *name, const QJsonObject &extra, const char *named) {
            QTest::newRow(name) << SettingsFixture::document(merged(required, extra)) << QString::fromLatin1(named);
        };
        row("required key null", {{"units", QJsonValue::Null}}, "units");
        // For an unknown case the message names the value, not the key.
        row("no such case", {{"units", "kelvin"}}, "kelvin");
        row("case name in other letter case", {{"vivoSwitchMode", "Timed"}}, "vivoSwitchMode");
        row("integer as text", {{"walkMinutes", "30"}}, "walkMinutes");
        row("fraction as integer", {{"walkMinutes", 2.5}}, "walkMinutes");
        // 1e300 has no fraction but lies far outside the integer range.
        row("integer out of range", {{"vivoSeconds", 1e300}}, "vivoSeconds");
        row("Boolean as number", {{"barFirewall", 1}}, "barFirewall");
        // Legacy keys are type-checked even though their values are dropped.
        row("legacy key of wrong type", {{"coreSeconds", "x"}}, "coreSeconds");
        row("list holding a number", {{"enabledThemes", QJsonArray{1}}}, "enabledThemes");
        row("list holding null", {{"calendarIDs", QJsonArray{QJsonValue::Null}}}, "calendarIDs");
        row("Teams contact with bad id", {{"teamsContacts", QJsonArray{QJsonObject{{"id", "nope"}}}}}, "id");
        row("Teams contact with number name", {{"teamsContacts", QJsonArray{QJsonObject{{"name", 3}}}}}, "name");
        row("Teams contact not an object", {{"teamsContacts", QJsonArray{"Ann"}}}, "teamsContacts");
        // A long value is quoted cut between whole characters: the emoji with its skin tone
        // is the fortieth.
        const QString longValue = QString(39, u'k') + QStringLiteral("\U0001F44D\U0001F3FD") + u'k';
        // The expected quote is the value minus its final k: 39 k plus the two-code-point emoji
        // make forty characters, then an ellipsis. A cut after forty UTF-16 units would split the
        // emoji's first surrogate pair.
        QTest::newRow("long value cut between characters")
            << SettingsFixture::document(merged(required, {{"units", longValue}}))
            << QLatin1Char('"') + longValue.chopped(1) + QStringLiteral("…\"");
        // Truncated or empty input fails as JSON, while valid JSON that is not an object fails
        // naming "object".
        QTest::newRow("malformed") << QByteArray("{\"locationMode\":") << QStringLiteral("JSON");
        QTest::newRow("an array") << QByteArray("[]") << QStringLiteral("object");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("JSON");
    }
    // Checks the rejection both through AppSettings and by calling decode directly on the same
    // bytes.
    void rejectsWholeDocument()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, named);
        SettingsFixture fixture;
        fixture.writeFile(bytes);
        QTest::ignoreMessage(QtWarningMsg, kReadMessage);
        const auto settings = fixture.open();
        QCOMPARE(settings->values(), defaults());
        // Nothing is written at start; the file stays as it was.
        QCOMPARE(fixture.writes(), 0);
        QCOMPARE(fixture.fileBytes(), bytes);
        // No copy is made aside yet; that happens only at the first save.
        QVERIFY(fixture.otherFiles().isEmpty());

        // decode returns either a Decoded or an error text, so the message can be checked without
        // opening anything.
        const auto decoded = AppSettingsDocument::decode(bytes);
        QVERIFY(std::holds_alternative<QString>(decoded));
        QVERIFY2(std::get<QString>(decoded).contains(named), qPrintable(std::get<QString>(decoded)));
    }

    // A file with only the required keys is rewritten once, on one line and without nulls, with
    // every missing setting filled at its default.
    void requiredKeysOnlyRewriteEverySettingOnce()
    {
        SettingsFixture fixture;
        fixture.writeFile(SettingsFixture::document(SettingsFixture::requiredKeys()));
        const auto settings = fixture.open();
        QCOMPARE(fixture.writes(), 1);
        // Fixture::mode reads the permission bits; the file must be readable and writable by its
        // owner only.
        QCOMPARE(Fixture::mode(fixture.file()), 0600);
        const QByteArray bytes = fixture.fileBytes();
        QVERIFY(!bytes.contains('\n'));
        QVERIFY(!bytes.contains("null"));
        const QJsonObject stored = fixture.fileObject();
        QCOMPARE(stored.size(), 58); // every setting but the AccuWeather key
        QVERIFY(!stored.contains(QStringLiteral("accuWeatherKey")));
        QCOMPARE(stored.value(QStringLiteral("units")).toString(), QStringLiteral("imperial"));
        QCOMPARE(stored.value(QStringLiteral("dateStyle")).toString(), QStringLiteral("long"));
        QCOMPARE(stored.value(QStringLiteral("locationMode")).toString(), QStringLiteral("manual"));
        // The default coin list keeps its three empty slots.
        QCOMPARE(settings->cryptoCoins(), (QStringList{"ethereum", "ripple", "", "", ""}));
        QCOMPARE(settings->clock24h(), false);
    }

    // The bytes this version writes are pinned: each key's name, JSON type and form, and
    // that the AccuWeather key is written only when asked for.
    void fileBytesArePinned()
    {
        // Passing no key leaves accuWeatherKey out of the encoded bytes.
        QCOMPARE(AppSettingsDocument::encode(defaults(), std::nullopt), kDefaultBytes);

        const auto decoded = AppSettingsDocument::decode(everyKeySet());
        QVERIFY(std::holds_alternative<AppSettingsDocument::Decoded>(decoded));
        const auto &d = std::get<AppSettingsDocument::Decoded>(decoded);
        // Decoded carries the key apart from the values; passing it back writes it first in sorted
        // order, untrimmed. The contact id comes back in upper case.
        QCOMPARE(AppSettingsDocument::encode(d.values, d.accuWeatherKey), kEveryKeySetBytes);

        // Loading rewrites the file the same way, without the key the store took.
        SettingsFixture fixture;
        fixture.writeFile(everyKeySet());
        const auto settings = fixture.open();
        // The fixture's store took the key, so the rewrite equals encoding with no key.
        QCOMPARE(fixture.fileBytes(), AppSettingsDocument::encode(d.values, std::nullopt));
    }

    // Each key of the file is the property of that name, with the change signal of that
    // name; a write through it signals once and saves, the AccuWeather key aside (it goes to
    // the secret store).
    void everyKeyIsAPropertyThatSaves_data()
    {
        QTest::addColumn<QString>("key");
        // Encoding with a key "k" puts accuWeatherKey into the key list along with every setting.
        const QJsonObject sample = QJsonDocument::fromJson(AppSettingsDocument::encode(defaults(), QStringLiteral("k"))).object();
        for (const QString &key : sample.keys())
            QTest::newRow(qPrintable(key)) << key;
    }
    void everyKeyIsAPropertyThatSaves()
    {
        QFETCH(QString, key);
        SettingsFixture fixture;
        const auto settings = fixture.open();
        const QMetaObject *meta = settings->metaObject();
        // An unknown name gives index -1 and an invalid property, which the next check catches.
        const QMetaProperty property = meta->property(meta->indexOfProperty(qPrintable(key)));
        QVERIFY(property.isValid());
        QVERIFY(property.isWritable());
        QCOMPARE(QString::fromLatin1(property.notifySignal().name()), key + QStringLiteral("Changed"));

        const QVariant before = property.read(settings.get());
        // otherValue derives a different value of the same type from the current one.
        const QVariant after = otherValue(property, before);
        QVERIFY(after.isValid());
        QSignalSpy changed(settings.get(), property.notifySignal());
        QVERIFY(property.write(settings.get(), after));
        QCOMPARE(changed.size(), 1);
        QVERIFY(property.read(settings.get()) != before);
        // The AccuWeather key goes to the secret store, so its write touches no file.
        const bool secret = key == QLatin1String("accuWeatherKey");
        QCOMPARE(fixture.writes(), secret ? 0 : 1);
        if (!secret)
            QVERIFY(fixture.fileObject().value(key) != QJsonDocument::fromJson(kDefaultBytes).object().value(key));
    }

    // Legacy values move to their new keys, and the legacy names are dropped in the rewrite.
    void legacyKeysLeaveTheFile()
    {
        SettingsFixture fixture;
        fixture.writeFile(SettingsFixture::document(merged(SettingsFixture::requiredKeys(),
            {{"rotateSeconds", 45}, {"enabledThemes", QJsonArray{"date"}}, {"clockStyle", "big"}})));
        const auto settings = fixture.open();
        const QJsonObject stored = fixture.fileObject();
        QCOMPARE(stored.value(QStringLiteral("vivoSeconds")).toInteger(), 45);
        QCOMPARE(stored.value(QStringLiteral("vivoThemes")).toArray(), QJsonArray{"date"});
        for (const char *legacy : {"rotateSeconds", "enabledThemes", "clockStyle"})
            QVERIFY2(!stored.contains(QLatin1String(legacy)), legacy);
    }

    // Without a file, opening uses defaults and creates nothing; the first setter writes the file.
    void noFileWritesNothingUntilTheFirstChange()
    {
        SettingsFixture fixture;
        const auto settings = fixture.open();
        QCOMPARE(settings->values(), defaults());
        QCOMPARE(fixture.writes(), 0);
        QVERIFY(!QFile::exists(fixture.file()));

        QSignalSpy changed(settings.get(), &AppSettings::walkDogChanged);
        settings->setWalkDog(QStringLiteral("Bo"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(fixture.writes(), 1);
        QCOMPARE(fixture.fileObject().value(QStringLiteral("walkDog")).toString(), QStringLiteral("Bo"));
        // The same value saves again; run-time values are stored unchecked.
        settings->setWalkDog(QStringLiteral("Bo"));
        settings->setWalkMinutes(500);
        // Three writes: each setter call saves, even when the value is unchanged.
        QCOMPARE(fixture.writes(), 3);
        QCOMPARE(fixture.fileObject().value(QStringLiteral("walkMinutes")).toInteger(), 500);
        // ...and corrected at the next start.
        QCOMPARE(fixture.open()->walkMinutes(), 120);
    }

    // An unreadable file stays untouched while loading. The first save copies it aside before
    // writing; later saves make no further copy.
    void unreadableFileIsCopiedAsideBeforeTheFirstSave()
    {
        SettingsFixture fixture;
        const QByteArray bad("{\"locationMode\":\"auto\", \"units\": \"kelvin\"}");
        fixture.writeFile(bad);
        QTest::ignoreMessage(QtWarningMsg, kReadMessage);
        const auto settings = fixture.open();
        QVERIFY(fixture.otherFiles().isEmpty());

        // The warning names the copy, so its text is matched only up to the suffix.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("settings\\.json could not be read; a copy of it was kept as .*settings\\.json\\.unreadable-")));
        settings->setBarCycle(true);
        const QStringList aside = fixture.otherFiles();
        QCOMPARE(aside.size(), 1);
        // The copy is named after the file with an "unreadable-" suffix of eight and six digits.
        QVERIFY2(QRegularExpression(QStringLiteral("^settings\\.json\\.unreadable-\\d{8}-\\d{6}$")).match(aside.first()).hasMatch(), qPrintable(aside.first()));
        const QString copy = fixture.folder() + QLatin1Char('/') + aside.first();
        // The copy holds the original bytes unchanged, and with owner-only permissions.
        QCOMPARE(Fixture::read(copy), bad);
        QCOMPARE(Fixture::mode(copy), 0600);
        // The new file holds the defaults plus the change.
        QCOMPARE(fixture.fileObject().value(QStringLiteral("barCycle")).toBool(), true);
        // Units are back at the default, because nothing from the unreadable file was used.
        QCOMPARE(fixture.fileObject().value(QStringLiteral("units")).toString(), QStringLiteral("metric"));

        settings->setBarCycle(false);
        // A second save makes no second copy.
        QCOMPARE(fixture.otherFiles().size(), 1);
    }

    void saveIntoMissingFolderLogsAndKeepsValues()
    {
        SettingsFixture fixture;
        const auto settings = fixture.open();
        // Removing the folder after opening makes the next save fail.
        QVERIFY(QDir(fixture.folder()).removeRecursively());
        QTest::ignoreMessage(QtWarningMsg, "Quillmor: settings.json could not be saved");
        settings->setChessUser(QStringLiteral("magnus"));
        // The failed save only logs; the new value stays in memory.
        QCOMPARE(settings->chessUser(), QStringLiteral("magnus"));
    }

    void teamsContactsKeepTheFirstEight()
    {
        SettingsFixture fixture;
        QJsonArray contacts;
        // Nine contacts with names only and no ids.
        for (int i = 0; i < 9; ++i)
            contacts.append(QJsonObject{{"name", QStringLiteral("P%1").arg(i)}});
        fixture.writeFile(SettingsFixture::document(merged(SettingsFixture::requiredKeys(), {{"teamsContacts", contacts}})));
        const auto settings = fixture.open();
        const QList<TeamsContact> kept = settings->teamsContacts();
        // Only the first eight are kept, so the ninth is dropped.
        QCOMPARE(kept.size(), 8);
        QCOMPARE(kept.last().name, QStringLiteral("P7"));
        // Ids made for contacts without one are kept from then on.
        QCOMPARE(fixture.open()->teamsContacts(), kept);
    }

    // Whatever a single key holds, loading never crashes, and the file is either read
    // whole (and rewritten in a form that reads back the same) or left exactly as it was.
    void anyValueOfAnyKey_data()
    {
        // Every file key, plus the legacy names that are read but not written, is paired with each
        // of thirteen kinds of value.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        const QJsonObject sample = QJsonDocument::fromJson(AppSettingsDocument::encode(defaults(), QStringLiteral("k"))).object();
        QStringList keys = sample.keys();
        keys << "enabledThemes" << "rotateSeconds" << "coreThemes" << "coreSeconds" << "worldClockZones" << "clockStyle" << "clockSeconds";
        const QList<std::pair<const char *, QJsonValue>> values{
            {"null", QJsonValue::Null}, {"true", true}, {"zero", 0}, {"negative", -1}, {"huge", 9.2e18},
            {"fraction", 1.5}, {"text", "x"}, {"empty text", ""}, {"empty list", QJsonArray{}},
            {"list of texts", QJsonArray{"a", "b"}}, {"list of numbers", QJsonArray{1}},
            {"list of objects", QJsonArray{QJsonObject{{"id", "ffffffff-ffff-ffff-ffff-ffffffffffff"}}}},
            {"object", QJsonObject{{"a", 1}}},
        };
        for (const QString &key : keys) {
            for (const auto &[name, value] : values)
                QTest::addRow("%s %s", qPrintable(key), name) << key << value;
        }
    }
    void anyValueOfAnyKey()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        SettingsFixture fixture;
        QJsonObject object = SettingsFixture::requiredKeys();
        object.insert(key, value);
        const QByteArray bytes = SettingsFixture::document(object);
        fixture.writeFile(bytes);
        // decode decides which outcome to expect, so the test checks that opening agrees with
        // decode rather than a fixed answer per row.
        const bool readable = std::holds_alternative<AppSettingsDocument::Decoded>(AppSettingsDocument::decode(bytes));
        if (!readable)
            QTest::ignoreMessage(QtWarningMsg, kReadMessage);
        const auto settings = fixture.open();
        if (readable) {
            // A readable document must reopen to the same values after its rewrite.
            QCOMPARE(fixture.open()->values(), settings->values());
        } else {
            // An unreadable one leaves the file byte for byte as written and the settings at their
            // defaults.
            QCOMPARE(fixture.fileBytes(), bytes);
            QCOMPARE(settings->values(), defaults());
        }
    }
};

QUILLMOR_TEST(AppSettingsFileTest)
#include "AppSettingsFileTest.moc"
