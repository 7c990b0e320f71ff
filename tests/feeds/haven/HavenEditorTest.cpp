#include "feeds/haven/Geo.h"
#include "feeds/haven/HavenPlaceEditor.h"
#include "feeds/haven/HavenPlaceSearch.h"
#include "feeds/haven/HavenPlaceSheet.h"
#include "feeds/haven/HavenPlacesPanel.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include <cmath>

namespace {
QByteArray editorResults(int count)
{
    QByteArray items;
    for (int i = 0; i < count; ++i)
        items += (i ? "," : "") + QByteArray(R"({"lat":"51.)") + QByteArray::number(i) + R"(","lon":"4.5","name":"Place )" + QByteArray::number(i)
                 + R"(","display_name":"x","address":{"road":"Kade","village":"Dorp","country":"Nederland"}})";
    return "[" + items + "]";
}

double editorRounded(double value, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

// A sheet with no tiles and the search on the stub.
std::unique_ptr<HavenPlaceSheet> editorSheet(const HavenPlace &place, bool isNew, std::optional<HavenPlace> *saved, const QUrl &search = QUrl(),
                                             const QSet<QString> &taken = {})
{
    // Never the real service: a port where nothing listens unless a stub is given.
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()));
    HavenPlaceSheet::Seams seams{PlaceMap::Seams{QString(), QString()}, search.isEmpty() ? nowhere : search};
    auto sheet = std::make_unique<HavenPlaceSheet>(place, isNew, taken, [saved](const HavenPlace &p) { *saved = p; }, seams);
    sheet->setAttribute(Qt::WA_DeleteOnClose, false);
    sheet->show();
    return sheet;
}
} // namespace

// The place editor's rules, its sheet and its search.
class HavenEditorTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { m_scale = std::make_unique<ScopedTimeScale>(0.01); }
    void cleanup() { m_scale.reset(); }

    void kmLabels_data()
    {
        QTest::addColumn<double>("km");
        QTest::addColumn<QString>("label");
        QTest::newRow("0.2") << 0.2 << "200 m";
        QTest::newRow("0.25") << 0.25 << "250 m";
        QTest::newRow("0.27") << 0.27 << "250 m";
        QTest::newRow("0.975") << 0.975 << "1000 m";
        QTest::newRow("0.99") << 0.99 << "1000 m";
        QTest::newRow("1.0") << 1.0 << "1.0 km";
        QTest::newRow("9.96") << 9.96 << "10.0 km";
        QTest::newRow("10") << 10.0 << "10 km";
        QTest::newRow("24.02") << 24.02 << "24 km";
    }
    void kmLabels()
    {
        QFETCH(double, km);
        QFETCH(QString, label);
        QCOMPARE(HavenPlaceEditor::km(km), label);
    }

    void ids_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("id");
        QTest::newRow("diacritics folded") << QStringLiteral("Köln Niehl") << QStringList() << "koln-niehl";
        QTest::newRow("taken") << QStringLiteral("Köln Niehl") << QStringList{"koln-niehl"} << "koln-niehl-2";
        QTest::newRow("taken twice") << QStringLiteral("Köln Niehl") << QStringList{"koln-niehl", "koln-niehl-2"} << "koln-niehl-3";
        QTest::newRow("apostrophe") << QStringLiteral("'s-Hertogenbosch") << QStringList() << "s-hertogenbosch";
        QTest::newRow("punctuation only") << QStringLiteral("!!! ...") << QStringList() << "place";
        QTest::newRow("place taken") << QStringLiteral("—") << QStringList{"place"} << "place-2";
        QTest::newRow("other scripts stay") << QStringLiteral("Ελλάδα 2") << QStringList() << QStringLiteral("ελλαδα-2");
    }
    void ids()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, taken);
        QFETCH(QString, id);
        QCOMPARE(HavenPlaceEditor::uniqueID(name, QSet<QString>(taken.begin(), taken.end())), id);
    }

    void words_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("mixed separators") << QStringLiteral("nijmegen; nlnij,, ") << QStringList{"NIJMEGEN", "NLNIJ"};
        QTest::newRow("separators only") << QStringLiteral(" ,; ,, ") << QStringList();
        QTest::newRow("order and repeats stay") << QStringLiteral("b,a,b") << QStringList{"B", "A", "B"};
    }
    void words()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, words);
        QCOMPARE(HavenPlaceEditor::splitWords(typed), words);
    }

    void summaries()
    {
        QCOMPARE(HavenPlacesPanel::summary(HavenPlaces::defaults().constFirst()), QStringLiteral("Sea port · ships from 200 m · RTM, ROTTERDAM"));
        HavenPlace port = HavenPlaces::defaults().constFirst();
        port.minLength.reset();
        port.match.clear();
        QCOMPARE(HavenPlacesPanel::summary(port), QStringLiteral("Sea port · ships from 200 m"));
        QCOMPARE(HavenPlacesPanel::summary(HavenPlacesPanel::blank()), QStringLiteral("Inland terminal"));
        QCOMPARE(HavenPlaceEditor::address(PlaceResult{QStringLiteral("A"), QString(), QStringLiteral("Town"), QStringLiteral("Land"), 0, 0}),
                 QStringLiteral("Town, Land"));
        QCOMPARE(HavenPlaceEditor::address(PlaceResult{}), QString());
    }

    // A stored place opens on its own boxes and an untouched save returns them as they were,
    // also an area larger than the slider reaches.
    void storedPlaceSurvives()
    {
        std::optional<HavenPlace> saved;
        const HavenPlace rotterdam = HavenPlaces::defaults().constFirst();
        auto sheet = editorSheet(rotterdam, false, &saved);
        const HavenPlaceEditor &editor = sheet->editor();
        QCOMPARE(editor.centre(), (HavenPlaceEditor::Centre{51.945, 4.25}));
        QCOMPARE(editorRounded(editor.areaKm(), 2), 24.02);
        QCOMPARE(editorRounded(editor.approachKm(), 2), 65.19);
        QCOMPARE(sheet->areaLabel()->text(), QStringLiteral("Area: 24 km around the place"));
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Edit Rotterdam"));
        QVERIFY(sheet->saveButton()->isEnabled());
        // Return in the search field searches; it does not save the place.
        QTest::keyClicks(sheet->queryField(), QStringLiteral("Maasvlakte"));
        QTest::keyClick(sheet->queryField(), Qt::Key_Return);
        QVERIFY(!saved);
        QVERIFY(sheet->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isSearching(), 3000);
        sheet->saveButton()->click();
        QVERIFY(saved);
        QCOMPARE(*saved, rotterdam);
    }

    // A new terminal: 1 km and 20 km; as a port it counts from 200 m; a length changed as a
    // port is not kept by a terminal; Add waits for a centre.
    void newPlace()
    {
        std::optional<HavenPlace> saved;
        auto sheet = editorSheet(HavenPlacesPanel::blank(), true, &saved, QUrl(), {QStringLiteral("harbour")});
        QCOMPARE(sheet->titleLabel()->text(), QStringLiteral("Add a place"));
        QCOMPARE(sheet->areaLabel()->text(), QStringLiteral("Area: 1.0 km around the place"));
        QCOMPARE(sheet->approachLabel()->text(), QStringLiteral("Approach: 20 km around the place"));
        QVERIFY(sheet->hint()->isVisible());
        QVERIFY(!sheet->lengthStepper()->isVisible());
        sheet->portSegment()->click();
        QVERIFY(sheet->lengthStepper()->isVisible());
        QCOMPARE(sheet->lengthStepper()->text(), QStringLiteral("Ships from 200 m"));
        sheet->lengthStepper()->setValue(300);
        sheet->terminalSegment()->click();
        QTest::keyClicks(sheet->nameField(), QStringLiteral(" Harbour "));
        QVERIFY(!sheet->saveButton()->isEnabled());
        QTest::mouseClick(sheet->map(), Qt::LeftButton, {}, QPoint(220, 170));
        QVERIFY(sheet->saveButton()->isEnabled());
        QVERIFY(!sheet->hint()->isVisible());
        QCOMPARE(sheet->editor().frameToken(), 1);
        QCOMPARE(sheet->map()->framed(), 1);
        sheet->saveButton()->click();
        QVERIFY(saved);
        QCOMPARE(saved->name, QStringLiteral("Harbour"));
        QCOMPARE(saved->id, QStringLiteral("harbour-2"));
        QCOMPARE(saved->kind, QStringLiteral("terminal"));
        QCOMPARE(saved->minLength, std::nullopt);
        QCOMPARE(saved->area.size(), 4);
    }

    // The area slider moves the stored approach with it, not its label; the approach slider
    // never goes below the area.
    void sliders()
    {
        std::optional<HavenPlace> saved;
        HavenPlace place = HavenPlacesPanel::blank();
        place.id = QStringLiteral("x");
        place.name = QStringLiteral("X");
        place.area = Geo::box(52, 5, 1);
        auto sheet = editorSheet(place, false, &saved);
        sheet->approachSlider()->setValue(1000);
        QCOMPARE(sheet->approachLabel()->text(), QStringLiteral("Approach: 10 km around the place"));
        sheet->areaSlider()->setValue(1500);
        QCOMPARE(sheet->approachLabel()->text(), QStringLiteral("Approach: 10 km around the place"));
        const HavenPlaceEditor::Centre centre = *sheet->editor().centre();
        QCOMPARE(*sheet->editor().place().approach, Geo::box(centre.lat, centre.lon, 15));
        sheet->approachSlider()->setValue(500);
        QCOMPARE(sheet->editor().approachKm(), 15.0);
        // An existing place keeps its id under a new name.
        sheet->nameField()->selectAll();
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Renamed"));
        sheet->saveButton()->click();
        QCOMPARE(saved->id, QStringLiteral("x"));
        QCOMPARE(saved->name, QStringLiteral("Renamed"));
    }

    // Picking fills a blank name and blank words, never typed ones.
    void picking()
    {
        HavenPlaceEditor blankName(HavenPlacesPanel::blank(), true, {});
        blankName.setName(QStringLiteral("   "));
        blankName.setWords(QStringLiteral("MINE"));
        blankName.pick(PlaceResult{QStringLiteral("Nijmegen"), QString(), QStringLiteral("Nijmegen"), QString(), 51.85, 5.86});
        QCOMPARE(blankName.place().name, QStringLiteral("Nijmegen"));
        QCOMPARE(blankName.words(), QStringLiteral("MINE"));
        QCOMPARE(blankName.frameToken(), 2);
        HavenPlaceEditor typed(HavenPlacesPanel::blank(), true, {});
        typed.setName(QStringLiteral("Mine"));
        typed.pick(PlaceResult{QString(), QString(), QStringLiteral("Nijmegen"), QString(), 51.85, 5.86});
        QCOMPARE(typed.place().name, QStringLiteral("Mine"));
        QCOMPARE(typed.words(), QStringLiteral("NIJMEGEN"));
    }

    void parsing()
    {
        const std::optional<QList<PlaceResult>> results = HavenPlaceSearch::parse(R"([
            {"lat":"51.9","lon":"4.4","name":"","display_name":"Maasvlakte, Rotterdam, Nederland","address":{"city":"Rotterdam","town":"X"}},
            {"lat":"91","lon":"4.4","name":"North"},
            {"lat":"51,9","lon":"4.4","name":"Comma"},
            {"lat":"52","lon":"181","name":"East"}])");
        QVERIFY(results);
        QCOMPARE(results->size(), 1);
        QCOMPARE(results->constFirst(), (PlaceResult{QStringLiteral("Maasvlakte"), QString(), QStringLiteral("Rotterdam"), QString(), 51.9, 4.4}));
        QVERIFY(!HavenPlaceSearch::parse("<html>"));
        const QUrl near = HavenPlaceSearch::url(QUrl(QStringLiteral("https://nominatim.example")), QStringLiteral("a&b c"), HavenPlaceSearch::Centre{52, 5});
        QVERIFY(near.toString().startsWith(QStringLiteral("https://nominatim.example/search?format=jsonv2&addressdetails=1&limit=8&viewbox=")));
        QVERIFY(near.toString(QUrl::FullyEncoded).endsWith(QStringLiteral("&bounded=0&q=a%26b%20c")));
    }

    // The search against the stub: a broken or refused answer says "Nothing found.", a held
    // one keeps the sheet searching until its time runs out, eight answers list five.
    void search_data()
    {
        QTest::addColumn<LoopbackHttpStub::Answer>("answer");
        QTest::addColumn<int>("rows");
        QTest::newRow("html") << LoopbackHttpStub::Answer{200, "text/html", "<html>busy</html>", false, {}} << 0;
        QTest::newRow("500") << LoopbackHttpStub::json("[]", 500) << 0;
        QTest::newRow("empty") << LoopbackHttpStub::json("[]") << 0;
        LoopbackHttpStub::Answer held = LoopbackHttpStub::json(editorResults(2));
        held.hold = true;
        QTest::newRow("held") << held << 0;
        QTest::newRow("eight") << LoopbackHttpStub::json(editorResults(8)) << 5;
    }
    void search()
    {
        QFETCH(LoopbackHttpStub::Answer, answer);
        QFETCH(int, rows);
        LoopbackHttpStub stub;
        stub.route(QStringLiteral("/search"), answer);
        std::optional<HavenPlace> saved;
        auto sheet = editorSheet(HavenPlacesPanel::blank(), true, &saved, stub.url(QString()));
        QVERIFY(!sheet->searchButton()->isEnabled());
        QTest::keyClicks(sheet->queryField(), QStringLiteral("Dorp"));
        QVERIFY(sheet->searchButton()->isEnabled());
        // Return in the field searches and does not reach the sheet's default button.
        QTest::keyClick(sheet->queryField(), Qt::Key_Return);
        QVERIFY(sheet->isSearching());
        QVERIFY(sheet->isVisible());
        QVERIFY(!sheet->searchButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!sheet->isSearching(), 3000);
        QCOMPARE(sheet->resultRows().size(), rows);
        if (rows == 0) {
            QCOMPARE(sheet->searchNote()->text(), QStringLiteral("Nothing found."));
            return;
        }
        QVERIFY(sheet->resultRows().constFirst()->text().endsWith(QStringLiteral("Kade, Dorp, Nederland")));
        sheet->resultRows().at(1)->click();
        QVERIFY(sheet->resultRows().isEmpty());
        QCOMPARE(sheet->queryField()->text(), QString());
        QCOMPARE(sheet->nameField()->text(), QStringLiteral("Place 1"));
        QCOMPARE(sheet->wordsField()->text(), QStringLiteral("DORP"));
        QVERIFY(sheet->saveButton()->isEnabled());
    }

private:
    std::unique_ptr<ScopedTimeScale> m_scale;
};

QUILLMOR_TEST(HavenEditorTest)
#include "HavenEditorTest.moc"
