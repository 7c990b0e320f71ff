#include "CubeScene.h"

#include "core/AppModel.h"
#include "cube/pages/CubeTwinSection.h"
#include "mainwindow/Screenshot.h"
#include "mainwindow/bindings/CubePages.h"
#include "support/AreaTestAccess.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"
#include "views/labels/StatusLabel.h"

#include <QFontInfo>
#include <QLabel>
#include <QTest>
#include <QToolButton>

namespace {

CubeArea::LayerImageMap twinPictures(int count)
{
    CubeArea::LayerImageMap pictures;
    for (int card = 1; card <= count; ++card) {
        QImage image(CubeArea::cardSide, CubeArea::cardSide, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(card * 50, 200, 200));
        pictures.insert(card, image);
    }
    return pictures;
}

} // namespace

class CubeTwinSectionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { ViewTestLook::apply(); }

    // From the cube area's state to the tile, the title, the name, the step buttons and the
    // warning.
    void showsTheCube_data()
    {
        QTest::addColumn<QStringList>("cards");    // the settings' list
        QTest::addColumn<QStringList>("names");    // the last package's names
        QTest::addColumn<int>("pictures");         // pictures 1..pictures
        QTest::addColumn<OptionalInt>("showing");  // as the cube reported
        QTest::addColumn<OptionalBool>("screen");
        QTest::addColumn<OptionalInt>("wifi");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<CubeTwinSection::Tile>("tile");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("steps");
        QTest::addColumn<QString>("warning"); // empty: none
        using Tile = CubeTwinSection::Tile;
        const QStringList three{"Weather", "Date", "<b>Coin</b>"};
        QTest::newRow("nothing sent") << QStringList{"weather"} << QStringList{} << 0 << OptionalInt() << OptionalBool() << OptionalInt()
                                      << false << Tile{false, 1, "Press Send to Cube.", ""} << "Nothing sent yet" << " " << false << "";
        QTest::newRow("no cards at all") << QStringList{} << QStringList{} << 0 << OptionalInt() << OptionalBool() << OptionalInt() << false
                                         << Tile{false, 1, "Add a card, then Send to Cube.", ""} << "Nothing sent yet" << " " << false
                                         << "";
        QTest::newRow("one card") << QStringList{"date"} << QStringList{"Date"} << 1 << OptionalInt(1) << OptionalBool(true) << OptionalInt(1)
                                  << true << Tile{true, 1, "", ""} << "Card 1 of 1" << "Date" << false << "";
        QTest::newRow("beyond the package") << QStringList{"date"} << three << 3 << OptionalInt(5) << OptionalBool() << OptionalInt(1) << true
                                            << Tile{false, 1, "Card 5 is not in the last package.", ""} << "Card 5 of 3" << " " << true
                                            << "";
        QTest::newRow("screen off, off line") << QStringList{"date"} << three << 3 << OptionalInt(3) << OptionalBool(false) << OptionalInt(2)
                                              << true << Tile{true, 0.25, "", "Screen off"} << "Expected: card 3 of 3" << "<b>Coin</b>"
                                              << true << "Not on Wi\u2011Fi: the cards you sent never arrived.";
        QTest::newRow("off line after a send") << QStringList{"date"} << three << 3 << OptionalInt(2) << OptionalBool(true) << OptionalInt(3)
                                               << true << Tile{true, 0.3, "", "Still the previous cards", true} << "Expected: card 2 of 3"
                                               << "Date" << true << "Not on Wi\u2011Fi: the cards you sent never arrived.";
        QTest::newRow("off line, nothing sent from here")
            << QStringList{"date"} << three << 3 << OptionalInt(2) << OptionalBool(true) << OptionalInt(3) << false << Tile{true, 1, "", ""}
            << "Card 2 of 3" << "Date" << true << "Not on Wi\u2011Fi: new cards cannot reach the cube.";
        QTest::newRow("not reported: as last pointed") << QStringList{"date"} << three << 3 << OptionalInt() << OptionalBool() << OptionalInt()
                                                      << true << Tile{true, 1, "", ""} << "Card 2 of 3" << "Date" << true << "";
    }
    void showsTheCube()
    {
        QFETCH(QStringList, cards);
        QFETCH(QStringList, names);
        QFETCH(int, pictures);
        QFETCH(OptionalInt, showing);
        QFETCH(OptionalBool, screen);
        QFETCH(OptionalInt, wifi);
        QFETCH(bool, sent);
        QFETCH(CubeTwinSection::Tile, tile);
        QFETCH(QString, title);
        QFETCH(QString, name);
        QFETCH(bool, steps);
        QFETCH(QString, warning);
        CubeScene scene;
        scene.settings->setVivoThemes(cards);
        AppModel &model = scene.model();
        CubeArea &cube = model.cube();
        CubeTwinSection section(CubePages::twin(model, *scene.settings));
        section.show();
        CubeAreaTestAccess::setVivoLayerIndex(cube, 1); // the Mac pointed at card 2
        cube.setVivoLayerNames(names);
        CubeAreaTestAccess::setVivoLayerImages(cube, twinPictures(pictures));
        cube.setVivoLayerShowing(showing);
        cube.setVivoScreenOn(screen);
        if (sent)
            cube.setLastCubeSentAt(QDateTime::currentDateTimeUtc());
        CubeAreaTestAccess::setVivoWiFiState(cube, wifi);
        QCOMPARE(section.tile(), tile);
        QCOMPARE(section.titleLabel()->text(), title);
        QCOMPARE(section.nameLabel()->text(), name);
        QCOMPARE(section.nameLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(section.previousButton()->isEnabled(), steps);
        QCOMPARE(section.nextButton()->isEnabled(), steps);
        QCOMPARE(section.offlineWarning()->isVisible(), !warning.isEmpty());
        if (!warning.isEmpty())
            QCOMPARE(section.offlineWarning()->text(), warning);
        QCOMPARE(section.tileLabel()->accessibleName(), QStringLiteral("Picture the cube is showing"));
    }

    // "Card 2 of 3" keeps its width as the numbers change, in the face of the text around it
    // (the test look's DejaVu Sans has digits of one width), not in a typewriter face.
    void titleHasDigitsOfOneWidthInTheBodyFace()
    {
        CubeScene scene;
        CubeTwinSection section(CubePages::twin(scene.model(), *scene.settings));
        section.show();
        const QFont title = section.titleLabel()->font();
        QVERIFY(ViewTestLook::digitsOfOneWidth(title));
        QCOMPARE(QFontInfo(title).family(), QFontInfo(QApplication::font()).family());
        QVERIFY(title.pointSizeF() > QApplication::font().pointSizeF());
    }

    // Stepping wraps: on from the last card shows card 1, back from card 1 the last.
    void steppingWraps_data()
    {
        QTest::addColumn<int>("showing");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("shown");
        QTest::newRow("on from the last") << 3 << true << 1;
        QTest::newRow("back from the first") << 1 << false << 3;
        QTest::newRow("on from the first") << 1 << true << 2;
    }
    void steppingWraps()
    {
        QFETCH(int, showing);
        QFETCH(bool, forward);
        QFETCH(int, shown);
        CubeScene scene;
        AppModel &model = scene.model();
        CubeArea &cube = model.cube();
        cube.setVivoLayerNames({"Weather", "Date", "Claude"});
        CubeAreaTestAccess::setVivoLayerImages(cube, twinPictures(3));
        cube.setVivoLayerShowing(showing);
        CubeTwinSection section(CubePages::twin(model, *scene.settings));
        section.show();
        (forward ? section.nextButton() : section.previousButton())->click();
        QTRY_COMPARE_WITH_TIMEOUT(scene.cardWrites().size(), qsizetype(1), 10000);
        QCOMPARE(scene.cardWrites().constFirst(), (qint64(shown) << 16) | (100 + shown));
        QTRY_COMPARE(cube.vivoLayerShowing(), OptionalInt(shown));
        QCOMPARE(section.titleLabel()->text(), QStringLiteral("Card %1 of 3").arg(shown));
    }

    void picture()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        CubeArea &cube = model.cube();
        cube.setVivoLayerNames({"Weather", "Date", "Claude"});
        CubeAreaTestAccess::setVivoLayerImages(cube, twinPictures(3));
        cube.setVivoLayerShowing(2);
        cube.setLastCubeSentAt(QDateTime::currentDateTimeUtc());
        CubeAreaTestAccess::setVivoWiFiState(cube, 3);
        CubeTwinSection section(CubePages::twin(model, *scene.settings));
        section.resize(560, 240);
        section.show();
        QVERIFY(QTest::qWaitForWindowExposed(&section));
        QVERIFY(!Screenshot::save(&section, QStringLiteral("cube-twin-stale")).isEmpty());
        cube.setVivoScreenOn(false);
        QVERIFY(!Screenshot::save(&section, QStringLiteral("cube-twin-screen-off")).isEmpty());
    }
};

QUILLMOR_TEST(CubeTwinSectionTest)
#include "CubeTwinSectionTest.moc"
