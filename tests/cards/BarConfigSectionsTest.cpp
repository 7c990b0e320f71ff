#include "feeds/climate/Climate.h"
#include "feeds/teletekst/TeletekstPages.h"
#include "feeds/tide/TideStations.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

namespace {
// A file with `text` in a fresh folder; an empty text leaves the file out.
struct SectionFile {
    QTemporaryDir dir;
    QString path;
    explicit SectionFile(const QByteArray &text)
        : path(dir.path() + QStringLiteral("/section.json"))
    {
        if (text.isNull())
            return;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            qFatal("could not write the test file");
    }
};

QByteArray sectionText(const QJsonObject &section)
{
    return QJsonDocument(section).toJson(QJsonDocument::Compact);
}

QByteArray gauge(const QByteArray &code, const QByteArray &name = "Gauge", const QByteArray &tide = "true")
{
    return "{\"code\":\"" + code + "\",\"name\":\"" + name + "\",\"tide\":" + tide + "}";
}

// A "pages" list of these page numbers, each without its stories.
QByteArray teletekstList(std::initializer_list<int> pages)
{
    QByteArrayList entries;
    for (const int page : pages)
        entries.append("{\"page\":\"" + QByteArray::number(page) + "\",\"stories\":false}");
    return '[' + entries.join(',') + ']';
}

const QByteArray kTideDefaults =
    R"({"stations":[{"code":"hoekvanholland","name":"Hoek van Holland","tide":true},)"
    R"({"code":"rotterdam.nieuwemaas.boerengat","name":"Rotterdam, Nieuwe Maas, Boerengat","tide":true},)"
    R"({"code":"nijmegen.waal","name":"Nijmegen, Waal","tide":false}]})";
const QByteArray kTeletekstDefaultPages =
    R"([{"page":"101","stories":true},{"page":"601","stories":false},{"page":"702","stories":false}])";
} // namespace

Q_DECLARE_METATYPE(std::optional<qint64>)

class BarConfigSectionsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void heatRequest_data()
    {
        QTest::addColumn<QString>("celsius");
        QTest::addColumn<QString>("duration");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("degrees");
        QTest::addColumn<std::optional<qint64>>("minutes");

        const std::optional<qint64> none;
        QTest::newRow("21 for an hour") << "21" << "60" << true << 21.0 << std::optional<qint64>(60);
        QTest::newRow("half degree until next") << "20.5" << "next" << true << 20.5 << none;
        QTest::newRow("21.5 for an hour") << "21.5" << "60" << true << 21.5 << std::optional<qint64>(60);
        QTest::newRow("lowest") << "15" << "30" << true << 15.0 << std::optional<qint64>(30);
        QTest::newRow("highest") << "25" << "240" << true << 25.0 << std::optional<qint64>(240);
        QTest::newRow("plus sign reads") << "19" << "+60" << true << 19.0 << std::optional<qint64>(60);
        QTest::newRow("leading zero reads") << "19" << "060" << true << 19.0 << std::optional<qint64>(60);
        QTest::newRow("two hours") << "19" << "120" << true << 19.0 << std::optional<qint64>(120);
        QTest::newRow("quarter degree") << "20.25" << "60" << false << 0.0 << none;
        QTest::newRow("tenth degree") << "21.3" << "60" << false << 0.0 << none;
        QTest::newRow("below range") << "14.5" << "60" << false << 0.0 << none;
        QTest::newRow("above range") << "25.5" << "60" << false << 0.0 << none;
        QTest::newRow("26 until next") << "26" << "next" << false << 0.0 << none;
        QTest::newRow("45 minutes") << "20" << "45" << false << 0.0 << none;
        QTest::newRow("Next in capitals") << "20" << "Next" << false << 0.0 << none;
        QTest::newRow("minutes overflow") << "20" << "99999999999999999999" << false << 0.0 << none;
        QTest::newRow("minutes with a line break") << "20" << "60\n" << false << 0.0 << none;
        QTest::newRow("minutes as a fraction") << "20" << "60.0" << false << 0.0 << none;
        QTest::newRow("empty degrees") << "" << "60" << false << 0.0 << none;
        QTest::newRow("degrees with a blank") << " 20" << "60" << false << 0.0 << none;
        QTest::newRow("degrees as a word") << "nan" << "60" << false << 0.0 << none;
        QTest::newRow("degrees with exponent") << "2e1" << "60" << false << 0.0 << none;
        QTest::newRow("degrees in a comma locale") << "20,5" << "60" << false << 0.0 << none;
    }
    void heatRequest()
    {
        QFETCH(QString, celsius);
        QFETCH(QString, duration);
        QFETCH(bool, accepted);
        const std::optional<Climate::HeatRequest> request = Climate::heatRequest(celsius, duration);
        QCOMPARE(request.has_value(), accepted);
        if (!accepted)
            return;
        QFETCH(double, degrees);
        QFETCH(std::optional<qint64>, minutes);
        QCOMPARE(request->celsius, degrees);
        QCOMPARE(request->minutes, minutes);
    }

    void tideSection_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("section");

        QTest::newRow("no file") << QByteArray() << kTideDefaults;
        QTest::newRow("not JSON") << QByteArray("{") << kTideDefaults;
        QTest::newRow("empty list") << QByteArray(R"({"stations":[]})") << kTideDefaults;
        QTest::newRow("no stations key") << QByteArray(R"({"gauges":[]})") << kTideDefaults;
        QTest::newRow("element without tide spoils the file")
            << "{\"stations\":[" + gauge("delfzijl") + ",{\"code\":\"vlissingen\",\"name\":\"V\"}]}" << kTideDefaults;
        QTest::newRow("tide as text spoils the file")
            << "{\"stations\":[" + gauge("delfzijl", "D", "\"true\"") + "]}" << kTideDefaults;
        QTest::newRow("five valid keep four in order")
            << "{\"stations\":[" + gauge("a1") + "," + gauge("b2") + "," + gauge("c3") + "," + gauge("d4") + "," + gauge("e5") + "]}"
            << "{\"stations\":[" + gauge("a1") + "," + gauge("b2") + "," + gauge("c3") + "," + gauge("d4") + "]}";
        QTest::newRow("bad codes dropped, empty name and repeats kept")
            << "{\"stations\":[" + gauge("Hoek") + "," + gauge("h") + "," + gauge(QByteArray(81, 'a')) + "," + gauge("den.helder", "", "false")
                   + "," + gauge("den.helder", "", "false") + "," + gauge(QByteArray(80, 'a')) + "]}"
            << "{\"stations\":[" + gauge("den.helder", "", "false") + "," + gauge("den.helder", "", "false") + ","
                   + gauge(QByteArray(80, 'a')) + "]}";
        QTest::newRow("only bad codes") << "{\"stations\":[" + gauge("Hoek") + "," + gauge("x y") + "]}" << kTideDefaults;
        QTest::newRow("code with a line break") << "{\"stations\":[" + gauge("delfzijl\\n") + "]}" << kTideDefaults;
    }
    void tideSection()
    {
        QFETCH(QByteArray, file);
        const SectionFile f(file);
        QFETCH(QByteArray, section);
        QCOMPARE(sectionText(TideStations::configSection(f.path)), section);
    }

    void teletekstSection_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("pages");
        QTest::addColumn<qint64>("interval");

        QTest::newRow("no file") << QByteArray() << kTeletekstDefaultPages << qint64(20);
        QTest::newRow("repeat dropped, first flag wins")
            << QByteArray(R"({"pages":[{"page":"101","stories":false},{"page":"101","stories":true},{"page":"601","stories":true}]})")
            << QByteArray(R"([{"page":"101","stories":false},{"page":"601","stories":true}])") << qint64(20);
        QTest::newRow("bad numbers dropped, defaults back")
            << QByteArray(R"({"interval":9,"pages":[{"page":"099","stories":true},{"page":"900","stories":true},)"
                          R"({"page":"10","stories":true},{"page":"1010","stories":true},{"page":" 101","stories":true},)"
                          R"({"page":"101 ","stories":true},{"page":"1a1","stories":true}]})")
            << kTeletekstDefaultPages << qint64(9);
        const QByteArray firstEight = teletekstList({100, 101, 102, 103, 104, 105, 106, 107});
        QTest::newRow("nine pages keep eight")
            << "{\"pages\":" + teletekstList({100, 101, 102, 103, 104, 105, 106, 107, 108}) + "}" << firstEight << qint64(20);
        QTest::newRow("a repeat does not take an eighth place")
            << "{\"pages\":" + teletekstList({100, 100, 101, 102, 103, 104, 105, 106, 107}) + "}" << firstEight << qint64(20);
        QTest::newRow("interval 5 raised") << QByteArray(R"({"interval":5,"pages":[]})") << kTeletekstDefaultPages << qint64(8);
        QTest::newRow("interval 500 lowered") << QByteArray(R"({"interval":500,"pages":[]})") << kTeletekstDefaultPages << qint64(120);
        QTest::newRow("interval beyond any integer spoils the file")
            << QByteArray(R"({"interval":1e300,"pages":[{"page":"301","stories":true}]})") << kTeletekstDefaultPages << qint64(20);
        QTest::newRow("interval as a fraction spoils the file")
            << QByteArray(R"({"interval":9.5,"pages":[{"page":"301","stories":true}]})") << kTeletekstDefaultPages << qint64(20);
        QTest::newRow("element without stories spoils the file")
            << QByteArray(R"({"interval":60,"pages":[{"page":"301"}]})") << kTeletekstDefaultPages << qint64(20);
        QTest::newRow("no pages key") << QByteArray(R"({"interval":60})") << kTeletekstDefaultPages << qint64(20);
    }
    void teletekstSection()
    {
        QFETCH(QByteArray, file);
        const SectionFile f(file);
        const QJsonObject section = TeletekstPages::configSection(f.path);
        QCOMPARE(section.keys(), (QStringList{QStringLiteral("interval"), QStringLiteral("pages")}));
        QFETCH(QByteArray, pages);
        QCOMPARE(QJsonDocument(section.value(QLatin1String("pages")).toArray()).toJson(QJsonDocument::Compact), pages);
        QFETCH(qint64, interval);
        QVERIFY(section.value(QLatin1String("interval")).isDouble());
        QCOMPARE(section.value(QLatin1String("interval")).toInteger(), interval);
    }
};

QUILLMOR_TEST(BarConfigSectionsTest)
#include "BarConfigSectionsTest.moc"
