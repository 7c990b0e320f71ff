#include "publishing/PagePublisher.h"
#include "publishing/PageRecords.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QImage>
#include <QJsonDocument>
#include <QTest>

namespace {

AttachedModule publishModule(const QString &type, const QString &serial, const QString &deviceId = QStringLiteral("7"))
{
    AttachedModule module;
    module.type = type;
    module.serial = serial;
    module.deviceId = deviceId;
    module.name = type;
    return module;
}

DiveVezSession::AppInfo publishApp(const QString &package, const QString &name, bool allowProfile = true,
                                   bool screensaver = false, std::optional<QString> icon = std::nullopt)
{
    DiveVezSession::AppInfo app;
    app.packageName = package;
    app.appName = name;
    app.allowProfile = allowProfile;
    app.isScreensaver = screensaver;
    app.iconUrl = std::move(icon);
    return app;
}

QByteArray compactJson(const QJsonValue &value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
}

} // namespace

class PublishRecordsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void pages_data()
    {
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<std::optional<QString>>("senseCube");
        QTest::addColumn<QByteArray>("widgets");

        const std::optional<QString> noCube;
        QTest::newRow("empty list") << QStringList() << noCube << QByteArray("[[]]");
        QTest::newRow("clock and buttons")
            << QStringList{"TIME", "NEXT_LAYER", "MUSIC"} << noCube
            << QByteArray(R"([[{"icon":"quillmor/cover.png","id":"quillmor.time","name":"Quillmor","type":"TIME"},)"
                          R"({"icon":"quillmor/btn-next.png","iconScale":80,"id":"quillmor.next","name":"Next card","param":{"output":10,"payload":{"quillmor":"next"}},"type":"PC_CONTROL"},)"
                          R"({"icon":"quillmor/btn-music.png","iconScale":80,"id":"quillmor.music","name":"Play / Pause","param":{"output":10,"payload":{"quillmor":"music.playpause"}},"type":"PC_CONTROL"}]])");
        QTest::newRow("weather, world clock, figures")
            << QStringList{"WEATHER", "WORLD_TIME", "CPU", "MEMORY", "STORAGE", "NETWORK"} << noCube
            << QByteArray(R"([[{"id":"sys.component.weather","name":"Weather","param":{"lat":"52.3740","lon":"-4.9000"},"type":"WEATHER"},)"
                          R"({"icon":"","iconScale":0,"id":"quillmor.worldtime","name":"New York","param":{"offset":"GMT-5:00"},"type":"WORLD_TIME"},)"
                          R"({"id":"quillmor.cpu","name":"Mac CPU","param":{"data":""},"type":"CPU"},)"
                          R"({"id":"quillmor.mem","name":"Mac memory","param":{"data":""},"type":"MEMORY"},)"
                          R"({"id":"quillmor.storage","name":"Mac storage","param":{"data":""},"type":"STORAGE"},)"
                          R"({"id":"quillmor.net","name":"Mac network","param":{"data":""},"type":"NETWORK"}]])");
        QTest::newRow("sense cards without a sense cube") << QStringList{"SENSE_TEMP", "SENSE_HUM", "SENSE_LUX", "SENSE_PRESENCE", "SENSE_SOUND", "CPU"}
                                                          << noCube
                                                          << QByteArray(R"([[{"id":"quillmor.cpu","name":"Mac CPU","param":{"data":""},"type":"CPU"}]])");
        QTest::newRow("sense cards with a sense cube")
            << QStringList{"SENSE_TEMP", "SENSE_HUM", "SENSE_LUX", "SENSE_PRESENCE", "SENSE_SOUND"} << std::optional<QString>(QStringLiteral("12"))
            << QByteArray(R"([[{"id":"quillmor.sense.temp","name":"Temperature","param":{"uid":"12"},"type":"SENSE_CUBE_TEMP"},)"
                          R"({"id":"quillmor.sense.hum","name":"Humidity","param":{"uid":"12"},"type":"SENSE_CUBE_HUM"},)"
                          R"({"id":"quillmor.sense.lux","name":"Light","param":{"uid":"12"},"type":"SENSE_CUBE_ALS"},)"
                          R"({"id":"quillmor.sense.radar","name":"Presence","param":{"uid":"12"},"type":"SENSE_CUBE_RADAR"},)"
                          R"({"id":"quillmor.sense.audio","name":"Sound level","param":{"uid":"12"},"type":"SENSE_CUBE_AUDIO"}]])");
        QTest::newRow("duplicates, unknown ids, apps listed and not")
            << QStringList{"CPU", "CPU", "time", "NOPE", "APP:", "APP:TIME", "APP:com.x.notes", "APP:com.x.gone"} << noCube
            << QByteArray(R"([[{"id":"quillmor.cpu","name":"Mac CPU","param":{"data":""},"type":"CPU"},)"
                          R"({"id":"quillmor.cpu","name":"Mac CPU","param":{"data":""},"type":"CPU"},)"
                          R"({"id":"","name":"","param":{"package":""},"type":"APPS"},)"
                          R"({"id":"TIME","name":"TIME","param":{"package":"TIME"},"type":"APPS"},)"
                          R"({"id":"com.x.notes","name":"Notes <b>","param":{"package":"com.x.notes"},"type":"APPS"},)"
                          R"({"id":"com.x.gone","name":"com.x.gone","param":{"package":"com.x.gone"},"type":"APPS"}]])");
    }
    void pages()
    {
        QFETCH(QStringList, cards);
        QFETCH(std::optional<QString>, senseCube);
        QFETCH(QByteArray, widgets);

        PageRecords::QuillmorInputs inputs;
        inputs.cards = cards;
        inputs.weather = {PagePublisher::coordinateText(52.37403), PagePublisher::coordinateText(-4.9)};
        inputs.zonePlace = PageRecords::zonePlace(QStringLiteral("America/New_York"));
        inputs.zoneOffset = QStringLiteral("GMT-5:00");
        inputs.senseCubeId = senseCube;
        inputs.appName = [](const QString &package) -> std::optional<QString> {
            if (package == QLatin1String("com.x.notes"))
                return QStringLiteral("Notes <b>");
            return std::nullopt;
        };
        const QJsonArray modules = PagePublisher::moduleBindings({publishModule(QStringLiteral("SENSE_CUBE"), QStringLiteral("S1"))});
        const QJsonObject ours = PageRecords::quillmorPage(inputs, modules).toJson();
        QCOMPARE(compactJson(ours.value(QLatin1String("widget"))), widgets);
        QCOMPARE(ours.keys(), (QStringList{"icon", "iconScale", "id", "isDefault", "module", "name", "showName", "widget"}));
        QCOMPARE(compactJson(ours.value(QLatin1String("module"))), compactJson(modules));
        QCOMPARE(compactJson(ours.value(QLatin1String("icon"))), QByteArray(R"(["quillmor/cover.png"])"));
        QCOMPARE(compactJson(ours.value(QLatin1String("iconScale"))), QByteArray("[100]"));
        QCOMPARE(ours.value(QLatin1String("isDefault")), QJsonValue(true));

        const QJsonObject standard = PageRecords::standardPage(QString(), modules, inputs.weather).toJson();
        QCOMPARE(compactJson(standard),
                 QByteArray(R"([{"icon":"","iconScale":100,"id":"default","isDefault":false,"module":)") + compactJson(modules).mid(1).chopped(1)
                     + QByteArray(R"(,"name":"Standard Mode","showName":true,"widget":[{"icon":"","id":"sys.component.time","name":"Time","type":"TIME"},)"
                                  R"({"id":"sys.component.weather","name":"Weather","param":{"lat":"52.3740","lon":"-4.9000"},"type":"WEATHER"}]}])"));
    }

    void zonePlaces_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("place");
        QTest::newRow("city") << "America/New_York" << "New York";
        QTest::newRow("three parts") << "America/Argentina/Buenos_Aires" << "Buenos Aires";
        QTest::newRow("bare") << "UTC" << "UTC";
        QTest::newRow("trailing slash") << "Europe/Amsterdam/" << "Amsterdam";
        QTest::newRow("no part") << "//" << "//";
    }
    void zonePlaces()
    {
        QFETCH(QString, zone);
        QFETCH(QString, place);
        QCOMPARE(PageRecords::zonePlace(zone), place);
    }

    void worldTimeOffsets_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTC") << 0 << "GMT+0:00";
        QTest::newRow("half an hour west") << -1800 << "GMT-0:30";
        QTest::newRow("three and a half west") << -12600 << "GMT-3:30";
        QTest::newRow("Nepal") << 20700 << "GMT+5:45";
        QTest::newRow("Kiribati") << 50400 << "GMT+14:00";
        QTest::newRow("seconds dropped") << 3659 << "GMT+1:00";
    }
    void worldTimeOffsets()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(PagePublisher::worldTimeOffset(QTimeZone(seconds), QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC)), text);
    }
    void worldTimeOffsetFollowsTheMoment()
    {
        // Summer time counts: Amsterdam is an hour further east in July than in January.
        const QTimeZone amsterdam("Europe/Amsterdam");
        if (!amsterdam.isValid())
            QSKIP("no zone data for Europe/Amsterdam");
        QCOMPARE(PagePublisher::worldTimeOffset(amsterdam, QDateTime(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC)), QStringLiteral("GMT+1:00"));
        QCOMPARE(PagePublisher::worldTimeOffset(amsterdam, QDateTime(QDate(2026, 7, 10), QTime(12, 0), Qt::UTC)), QStringLiteral("GMT+2:00"));
    }

    void coordinates_data()
    {
        QTest::addColumn<double>("degrees");
        QTest::addColumn<QString>("text");
        QTest::newRow("rounded down") << 52.37403 << "52.3740";
        QTest::newRow("west, padded") << -4.9 << "-4.9000";
        QTest::newRow("rounded up") << 5.12345678 << "5.1235";
        QTest::newRow("zero") << 0.0 << "0.0000";
    }
    void coordinates()
    {
        QFETCH(double, degrees);
        QFETCH(QString, text);
        // A locale with a decimal comma must not reach the text.
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        const QString written = PagePublisher::coordinateText(degrees);
        QLocale::setDefault(before);
        QCOMPARE(written, text);
    }

    void bindings_data()
    {
        QTest::addColumn<QList<AttachedModule>>("modules");
        QTest::addColumn<QStringList>("bound"); // productId/serialNo per binding, in order

        QTest::newRow("none") << QList<AttachedModule>() << QStringList();
        QTest::newRow("key module before knob")
            << QList<AttachedModule>{publishModule("DOT_KEY", "D1"), publishModule("KNOB_KEY", "K1")} << QStringList{"KNOB_KEY/K1", "DOT_KEY/D1"};
        QTest::newRow("two knobs") << QList<AttachedModule>{publishModule("KNOB_KEY", "K1"), publishModule("KNOB_KEY", "K2")} << QStringList{"KNOB_KEY/K1"};
        QTest::newRow("sense cube alone") << QList<AttachedModule>{publishModule("SENSE_CUBE", "S1")} << QStringList{"SENSE_CUBE/S1"};
        QTest::newRow("letter case") << QList<AttachedModule>{publishModule("knob_key", "K1"), publishModule("VIVO_CUBE", "C1")} << QStringList();
        QTest::newRow("all three")
            << QList<AttachedModule>{publishModule("SENSE_CUBE", "S1"), publishModule("DOT_KEY", "D1"), publishModule("KNOB_KEY", "K1")}
            << QStringList{"KNOB_KEY/K1", "SENSE_CUBE/S1", "DOT_KEY/D1"};
    }
    void bindings()
    {
        QFETCH(QList<AttachedModule>, modules);
        QFETCH(QStringList, bound);
        QStringList seen;
        const QJsonArray bindings = PagePublisher::moduleBindings(modules);
        for (const QJsonValue &binding : bindings) {
            const QJsonObject object = binding.toObject();
            seen << object.value(QLatin1String("productId")).toString() + QLatin1Char('/') + object.value(QLatin1String("serialNo")).toString();
            if (object.value(QLatin1String("productId")) == QLatin1String("SENSE_CUBE"))
                QCOMPARE(compactJson(object.value(QLatin1String("config"))), QByteArray("[[]]"));
        }
        QCOMPARE(seen, bound);
    }
    void bindingRecords()
    {
        const QJsonArray bindings = PagePublisher::moduleBindings({publishModule("KNOB_KEY", "K1"), publishModule("DOT_KEY", "D1")});
        QCOMPARE(compactJson(bindings.at(0).toObject().value(QLatin1String("config"))),
                 QByteArray(R"([{"button":{"keyCode":0,"singleClick":{"actions":[{"id":"1","name":"Play / pause","type":"PC_CONTROL",)"
                            R"("values":[{"id":"1","value":{"output":10,"payload":{"quillmor":"music.playpause"}}}]}],"icon":"","name":"Play / pause","show":false}},)"
                            R"("clockwise":{"id":"pc:volume","type":"PC_VOLUME"},"counterclockwise":{"id":"pc:volume","type":"PC_VOLUME"}}])"));
        QCOMPARE(compactJson(bindings.at(1).toObject().value(QLatin1String("config"))),
                 QByteArray(R"([[{"keyCode":2,"singleClick":{"actions":[{"id":"1","name":"Previous","type":"PC_CONTROL",)"
                            R"("values":[{"id":"1","value":{"output":10,"payload":{"quillmor":"previous"}}}]}],"icon":"","name":"Previous","show":false}},)"
                            R"({"keyCode":1,"singleClick":{"actions":[{"id":"1","name":"Next","type":"PC_CONTROL",)"
                            R"("values":[{"id":"1","value":{"output":10,"payload":{"quillmor":"next"}}}]}],"icon":"","name":"Next","show":false}},)"
                            R"({"keyCode":0,"longPress":{"actions":[{"id":"profile","name":"Standard page","type":"CHANGE_PROFILE",)"
                            R"("values":[{"id":"1","value":"default"}]}],"icon":"","name":"Standard page","show":false}}]])"));
    }

    void coreCards_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("needsMac");
        QTest::addColumn<QString>("note");

        QTest::newRow("built-in") << "TIME" << true << "Clock" << false << QString();
        QTest::newRow("lower case") << "time" << false << QString() << false << QString();
        QTest::newRow("neither") << "NOPE" << false << QString() << false << QString();
        QTest::newRow("empty app") << "APP:" << true << "" << false << "Opens  on the bar when tapped.";
        QTest::newRow("app named TIME") << "APP:TIME" << true << "TIME" << false << "Opens TIME on the bar when tapped.";
        QTest::newRow("listed app") << "APP:com.x.notes" << true << "Notes" << false << "Opens Notes on the bar when tapped.";
        QTest::newRow("unlisted companion") << "APP:nl.tavelmoor.quillmor.jira" << true << "nl.tavelmoor.quillmor.jira" << true
                                            << "Opens nl.tavelmoor.quillmor.jira on the bar: a page served by this computer, so it needs Quillmor running.";
    }
    void coreCards()
    {
        QFETCH(QString, id);
        QFETCH(bool, exists);
        QFETCH(QString, title);
        QFETCH(bool, needsMac);
        QFETCH(QString, note);
        const PagePublisher::AppList apps{publishApp(QStringLiteral("com.x.notes"), QStringLiteral("Notes"))};
        const std::optional<AppSettings::CoreCard> card = PagePublisher::coreCard(id, apps);
        QCOMPARE(card.has_value(), exists);
        if (!card)
            return;
        QCOMPARE(card->id, id);
        QCOMPARE(card->title, title);
        QCOMPARE(card->needsMac, needsMac);
        if (id.startsWith(QLatin1String("APP:"))) {
            QCOMPARE(card->note, note);
            QCOMPARE(card->icon, QStringLiteral("app.badge"));
        }
    }

    void appCardsOffered()
    {
        const PagePublisher::AppList apps{
            publishApp("com.b", "B"), publishApp("com.saver", "Saver", true, true), publishApp("com.hidden", "Hidden", false),
            publishApp("com.a", "A"), publishApp("com.a", "A"),
        };
        QStringList ids;
        for (const AppSettings::CoreCard &card : PagePublisher::appCards(apps))
            ids << card.id;
        QCOMPARE(ids, (QStringList{"APP:com.b", "APP:com.a", "APP:com.a"}));
    }

    void iconAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("kept");
        QTest::newRow("https") << "https://cdn.example.org/icons/a.png" << true;
        QTest::newRow("http with port") << "http://127.0.0.1:8080/a.png" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("relative") << "icons/a.png" << false;
        QTest::newRow("no host") << "http:///a.png" << false;
        QTest::newRow("not strict") << "http://exa mple.org/a.png" << false;
        QTest::newRow("too long") << "https://cdn.example.org/" + QString(2048, QLatin1Char('a')) << false;
        QTest::newRow("empty") << "" << false;
    }
    void iconAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, kept);
        QCOMPARE(PagePublisher::appIconUrl(address).has_value(), kept);
        const PagePublisher::AppList apps{publishApp(QStringLiteral("com.x"), QStringLiteral("X"), true, false, address)};
        QCOMPARE(PagePublisher::coreCard(QStringLiteral("APP:com.x"), apps)->imageURL.has_value(), kept);
    }

    void buttonTiles_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<bool>("glyph");
        QTest::newRow("next") << "forward.end.fill" << true;
        QTest::newRow("play and pause") << "playpause.fill" << true;
        QTest::newRow("unknown") << "no.such.symbol" << false;
    }
    void buttonTiles()
    {
        QFETCH(QString, symbol);
        QFETCH(bool, glyph);
        const std::optional<QByteArray> png = PagePublisher::symbolTilePNG(symbol, PagePublisher::tileSide);
        QVERIFY(png);
        const QImage tile = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(tile.size(), QSize(256, 256));
        const QColor background = QColor::fromRgbF(0.16f, 0.20f, 0.32f);
        QCOMPARE(QColor(tile.pixel(128, 20)).rgb(), background.rgb()); // above the glyph
        QCOMPARE(qAlpha(tile.pixel(1, 1)), 0);                        // outside the rounded corner
        int white = 0;
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
                white += tile.pixel(x, y) == qRgb(255, 255, 255);
        QCOMPARE(white > 500, glyph);
        // Nothing of the glyph outside its centred box of 0.42 of the side.
        for (int x = 0; x < 256; ++x)
            QVERIFY(tile.pixel(x, 60) != qRgb(255, 255, 255));
    }
};

QUILLMOR_TEST(PublishRecordsTest)
#include "PublishRecordsTest.moc"
