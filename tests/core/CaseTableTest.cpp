/*
 * Checks CaseTable, a fixed list that pairs each enum case with its name. Compile-time checks show
 * that listsEveryCase accepts a complete table in declaration order. They also show it rejects a
 * table that is short, reordered or repeats a case. Runtime rows check that lookup is exact in
 * both directions and that listings keep table order.
 */
#include "core/CaseTable.h"
#include "support/TestMain.h"

#include <QTest>

namespace {
enum class Fruit { apple, pear, plum };

constexpr CaseTable<Fruit, 3> kFruits{{{Fruit::apple, "apple"}, {Fruit::pear, "pear"}, {Fruit::plum, "plum"}}};
// A table that forgets a case, or lists them out of order, fails at compile time.
static_assert(CaseTables::listsEveryCase(kFruits, Fruit::plum));
// Two entries never reach plum, the last case, so the check fails.
static_assert(!CaseTables::listsEveryCase(CaseTable<Fruit, 2>{{{Fruit::apple, "apple"}, {Fruit::pear, "pear"}}}, Fruit::plum));
// Every case is present but pear and plum are swapped, so order counts and not just membership.
static_assert(!CaseTables::listsEveryCase(
    CaseTable<Fruit, 3>{{{Fruit::apple, "apple"}, {Fruit::plum, "plum"}, {Fruit::pear, "pear"}}}, Fruit::plum));
// The key column decides: apple twice and no pear fails, even though the name "pear" is there.
static_assert(!CaseTables::listsEveryCase(
    CaseTable<Fruit, 3>{{{Fruit::apple, "apple"}, {Fruit::apple, "pear"}, {Fruit::plum, "plum"}}}, Fruit::plum));
} // namespace

class CaseTableTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void namesBothWays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<std::optional<Fruit>>("fruit");
        QTest::newRow("first") << QStringLiteral("apple") << std::optional(Fruit::apple);
        QTest::newRow("last") << QStringLiteral("plum") << std::optional(Fruit::plum);
        // Lookup is case-sensitive and does no trimming, so "Pear" and "pear " find nothing.
        QTest::newRow("other letter case") << QStringLiteral("Pear") << std::optional<Fruit>();
        QTest::newRow("with a space") << QStringLiteral("pear ") << std::optional<Fruit>();
        QTest::newRow("empty") << QString() << std::optional<Fruit>();
    }
    void namesBothWays()
    {
        QFETCH(QString, name);
        QFETCH(std::optional<Fruit>, fruit);
        QCOMPARE(CaseTables::fromName(kFruits, name), fruit);
        // Only rows that found a case check the reverse direction, where name() must give back the
        // same text.
        if (fruit)
            QCOMPARE(CaseTables::name(kFruits, *fruit), name);
    }

    void listsInTableOrder()
    {
        QCOMPARE(CaseTables::cases(kFruits), (QList<Fruit>{Fruit::apple, Fruit::pear, Fruit::plum}));
        QCOMPARE(CaseTables::names(kFruits), (QStringList{"apple", "pear", "plum"}));
    }
};

QUILLMOR_TEST(CaseTableTest)
#include "CaseTableTest.moc"
