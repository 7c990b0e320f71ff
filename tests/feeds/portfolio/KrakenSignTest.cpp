#include "feeds/portfolio/KrakenSign.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"

#include <QTest>

namespace {
const QString kExampleSecret = QStringLiteral("kQH5HW/8p1uGOVjbgWA7FunAmGO8lsSUXNsu3eow76sz84Q18fWxnyRzBHCd3pd5nE9qa99HAZtuZuj6F1huXg==");
const QString kExampleBody = QStringLiteral("nonce=1616492376594&ordertype=limit&pair=XBTUSD&price=37500&type=buy&volume=1.25");
const QString kExampleSign = QStringLiteral("4/dpxb3iT4tp/ZCVEwSnEsLxx0bqyhLpdfOpc6fn7OR8+UClSV5n9E6aSS8MPtnRfp32bAb0nmbRn6H8ndwLUQ==");
} // namespace

// The signature of private requests, against Kraken's published example.
class KrakenSignTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void keys_data()
    {
        QTest::addColumn<QString>("secret");
        QTest::addColumn<OptionalText>("signature");
        const OptionalText good(kExampleSign);
        QTest::newRow("as Kraken shows it") << kExampleSecret << good;
        QTest::newRow("spaces around") << (QStringLiteral("  ") + kExampleSecret + QStringLiteral(" ")) << good;
        QTest::newRow("trailing line break") << (kExampleSecret + QStringLiteral("\n")) << good;
        QTest::newRow("tab and CRLF") << (QStringLiteral("\t") + kExampleSecret + QStringLiteral("\r\n")) << good;
        QTest::newRow("a star inside") << QString(kExampleSecret).replace(10, 1, QStringLiteral("*")) << OptionalText();
        QTest::newRow("URL alphabet") << QString(kExampleSecret).replace(QLatin1Char('/'), QLatin1Char('_')) << OptionalText();
        QTest::newRow("a dash inside") << QString(kExampleSecret).replace(4, 1, QStringLiteral("-")) << OptionalText();
        QTest::newRow("padding lost") << QString(kExampleSecret).chopped(2) << OptionalText();
        QTest::newRow("one fill of two lost") << QString(kExampleSecret).chopped(1) << OptionalText();
        QTest::newRow("fill in the middle") << (QStringLiteral("QQ==") + kExampleSecret) << OptionalText();
        QTest::newRow("three fills") << QStringLiteral("Q===") << OptionalText();
        QTest::newRow("space inside") << QString(kExampleSecret).insert(20, QLatin1Char(' ')).left(kExampleSecret.size()) << OptionalText();
        QTest::newRow("line break inside") << QString(kExampleSecret).replace(40, 4, QStringLiteral("\nAAA")) << OptionalText();
        QTest::newRow("empty") << QString() << OptionalText();
        QTest::newRow("blank") << QStringLiteral(" \n") << OptionalText();
    }
    void keys()
    {
        QFETCH(QString, secret);
        QFETCH(OptionalText, signature);
        QCOMPARE(KrakenSign::sign(QStringLiteral("/0/private/AddOrder"), QStringLiteral("1616492376594"), kExampleBody, secret), signature);
    }

    // Path, nonce and body each count: changing any one changes the signature.
    void everyPartCounts()
    {
        const auto signed_ = [](const QString &path, const QString &nonce, const QString &body) {
            return KrakenSign::sign(path, nonce, body, kExampleSecret).value_or(QString());
        };
        const QString base = signed_(QStringLiteral("/0/private/Balance"), QStringLiteral("1"), QStringLiteral("nonce=1"));
        QCOMPARE(base.size(), 88); // 64 bytes in Base64
        QVERIFY(base != signed_(QStringLiteral("/0/private/Balances"), QStringLiteral("1"), QStringLiteral("nonce=1")));
        QVERIFY(base != signed_(QStringLiteral("/0/private/Balance"), QStringLiteral("2"), QStringLiteral("nonce=1")));
        QVERIFY(base != signed_(QStringLiteral("/0/private/Balance"), QStringLiteral("1"), QStringLiteral("nonce=2")));
    }
};

QUILLMOR_TEST(KrakenSignTest)
#include "KrakenSignTest.moc"
