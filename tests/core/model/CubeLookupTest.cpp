/*
 * Checks AppModel::dezeRudeSerial against tables of module lists. Each row gives product types in
 * order, the selected serial and the expected cube serial. The test names the modules M1, M2 and
 * so on by position. It sets the list through AppModelTestAccess, sets the selection after it, and
 * compares the result. The rows cover a selected cube, a selected non-cube, no selection, a
 * selection that is no longer listed, type case and an empty list.
 */
#include "support/AppModelFixture.h"
#include "support/AppModelTestAccess.h"
#include "support/TestMain.h"

#include <QTest>

namespace {
AttachedModule module(const QString &serial, const QString &type)
{
    // The id gets a prefix so that it differs from the serial, which is also used as the name.
    return AttachedModule{QStringLiteral("id-") + serial, serial, type, true, serial, std::nullopt};
}
} // namespace

// Every cube operation starts from the attached picture cube: the selected module when it
// is one, else the first in the list.
class CubeLookupTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dezeRudeSerial_data()
    {
        QTest::addColumn<QStringList>("types");  // module i has serial "M<i+1>"
        QTest::addColumn<std::optional<QString>>("selected");
        QTest::addColumn<std::optional<QString>>("cube");
        const std::optional<QString> none;
        // M1 is selected but is a SENSE_CUBE, so the lookup falls back to the first VIVO_CUBE, M2.
        QTest::newRow("sense cube selected, two cubes: the first")
            << QStringList{"SENSE_CUBE", "VIVO_CUBE", "VIVO_CUBE"} << std::optional<QString>("M1") << std::optional<QString>("M2");
        QTest::newRow("second cube selected") << QStringList{"SENSE_CUBE", "VIVO_CUBE", "VIVO_CUBE"} << std::optional<QString>("M3")
                                              << std::optional<QString>("M3");
        QTest::newRow("nothing selected") << QStringList{"KNOB_KEY", "VIVO_CUBE"} << none << std::optional<QString>("M2");
        // "GONE" is not in the list, so the lookup falls back to M1, the only cube.
        QTest::newRow("selection no longer listed") << QStringList{"VIVO_CUBE"} << std::optional<QString>("GONE") << std::optional<QString>("M1");
        // "vivo_cube" differs from VIVO_CUBE only in case, and no match is expected.
        QTest::newRow("type compared exactly") << QStringList{"vivo_cube", "SENSE_CUBE"} << none << none;
        QTest::newRow("no modules") << QStringList{} << none << none;
    }
    void dezeRudeSerial()
    {
        QFETCH(QStringList, types);
        QFETCH(std::optional<QString>, selected);
        QFETCH(std::optional<QString>, cube);
        AppModelFixture fixture;
        AppModel &model = fixture.makeModel();
        QList<AttachedModule> modules;
        for (qsizetype i = 0; i < types.size(); ++i)
            modules.append(module(QStringLiteral("M%1").arg(i + 1), types.at(i)));
        AppModelTestAccess::setModules(model, modules);
        // The selection is set after the modules, so it is checked against the list that is
        // already there.
        model.setSelectedModuleSerial(selected);
        QCOMPARE(model.dezeRudeSerial(), cube);
    }
};

QUILLMOR_TEST(CubeLookupTest)
#include "CubeLookupTest.moc"
