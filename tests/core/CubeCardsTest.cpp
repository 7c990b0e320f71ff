/*
 * Exercises card settings for a cube display through a SettingsFixture. It checks which stored
 * card names are usable and how the crypto card expands into one card per configured coin, within
 * a package of at most six. It also covers coin-card titles, adding and removing cards, the fixed
 * core-card and Theme catalogues, coin symbols, the cloud-status service list and TeamsContact
 * JSON round trips. Each test opens fresh settings from its own fixture, so no state crosses
 * tests. fixture.writes() counts saves and is read before and after an action to see whether
 * anything was stored.
 */
#include "core/SettingsFixture.h"
#include "core/shared/CryptoStats.h"
#include "core/shared/Theme.h"
#include "foundation/CloudStatus.h"
#include "foundation/TeamsContact.h"
#include "support/TestMain.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>

namespace {
// Turns Theme values back into their stored text so that results compare as plain string lists.
QStringList raw(const QList<Theme> &cards)
{
    QStringList list;
    for (const Theme card : cards)
        list.append(card.rawValue());
    return list;
}
} // namespace

class CubeCardsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void usableCardsSkipLiveKindsExtraCoinsAndUnknownTexts()
    {
        SettingsFixture fixture;
        const auto settings = fixture.open();
        // The list mixes valid names, a wrong-case copy, unknown text, "cpu", an extra coin card
        // and a repeat, so each filter is seen on its own.
        const QStringList stored{"weather", "cpu", "Weather", "nonsense", "crypto3", "date", "weather"};
        settings->setVivoThemes(stored);
        // "cpu", "Weather", "nonsense" and "crypto3" are dropped, while the repeated "weather"
        // stays in place.
        QCOMPARE(raw(settings->vivoCards()), (QStringList{"weather", "date", "weather"}));
        // Reading usable cards does not rewrite storage: the raw stored list comes back unchanged.
        QCOMPARE(settings->vivoThemes(), stored);
    }

    void packageExpandsCoinCards_data()
    {
        QTest::addColumn<QStringList>("coins");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QStringList>("package");
        // Coin slots are trimmed and blanks skipped, so two real coins turn the one crypto card
        // into crypto and crypto2 at its position.
        QTest::newRow("two coins among empty slots")
            << QStringList{"", " bitcoin\t", "", "solana", ""} << QStringList{"weather", "crypto"}
            << QStringList{"weather", "crypto", "crypto2"};
        // With no coin, the crypto card still appears once.
        QTest::newRow("no coin keeps one card")
            << QStringList{"", "", "", "", ""} << QStringList{"crypto", "music"} << QStringList{"crypto", "music"};
        QTest::newRow("three coins")
            << QStringList{"a", "b", "c"} << QStringList{"crypto", "music"} << QStringList{"crypto", "crypto2", "crypto3", "music"};
        // Six coins give no more than five crypto cards, ending at crypto5.
        QTest::newRow("more than five coins")
            << QStringList{"a", "b", "c", "d", "e", "f"} << QStringList{"crypto"}
            << QStringList{"crypto", "crypto2", "crypto3", "crypto4", "crypto5"};
        // Four coins make the crypto card four cards, seven in all; the package is cut to six, so
        // date at the end is lost.
        QTest::newRow("cut to six")
            << QStringList{"a", "b", "c", "d"} << QStringList{"weather", "crypto", "music", "date"}
            << QStringList{"weather", "crypto", "crypto2", "crypto3", "crypto4", "music"};
        // Seven drawn kinds with no coins still exceed six, so the last one, date, is dropped.
        QTest::newRow("seven drawn kinds")
            << QStringList{} << QStringList{"weather", "music", "claude", "crypto", "calendar", "picture", "date"}
            << QStringList{"weather", "music", "claude", "crypto", "calendar", "picture"};
        // A line break alone counts as a coin, unlike the spaces and tab trimmed from "
        // bitcoin\t", so two coins give two crypto cards.
        QTest::newRow("line break is no blank")
            << QStringList{"\n", "x"} << QStringList{"crypto"} << QStringList{"crypto", "crypto2"};
    }
    void packageExpandsCoinCards()
    {
        QFETCH(QStringList, coins);
        QFETCH(QStringList, cards);
        QFETCH(QStringList, package);
        SettingsFixture fixture;
        const auto settings = fixture.open();
        settings->setCryptoCoins(coins);
        settings->setVivoThemes(cards);
        QCOMPARE(raw(settings->cubePackageCards()), package);
    }

    void coinTitlesFollowConfiguredCoins()
    {
        SettingsFixture fixture;
        const auto settings = fixture.open();
        // Configured coins are trimmed and blanks removed; titles then take each coin's symbol by
        // position, with the currency upper-cased.
        settings->setCryptoCoins({"", " bitcoin ", "", "pepe-token", ""});
        settings->setCryptoCurrency(QStringLiteral("eur"));
        QCOMPARE(settings->cryptoCoinsConfigured(), (QStringList{"bitcoin", "pepe-token"}));
        QCOMPARE(settings->cardTitle(Theme::crypto), QStringLiteral("Crypto: BTC / EUR"));
        // pepe-token is no known id, so its symbol is its first five characters upper-cased:
        // "PEPE-".
        QCOMPARE(settings->cardTitle(Theme::crypto2), QStringLiteral("Crypto: PEPE- / EUR"));
        // There is no third coin, so crypto3 falls back to the plain title.
        QCOMPARE(settings->cardTitle(Theme::crypto3), QStringLiteral("Crypto"));
        QCOMPARE(settings->cardTitle(Theme::diskio), QStringLiteral("Disk I/O"));
        settings->setCryptoCoins({});
        // With no coins left, even the first crypto card has the plain title.
        QCOMPARE(settings->cardTitle(Theme::crypto), QStringLiteral("Crypto"));
    }

    void addingStopsAtDuplicatesAndAFullCube()
    {
        SettingsFixture fixture;
        const auto settings = fixture.open();
        settings->setVivoThemes({"weather"});
        int writes = fixture.writes();
        settings->addVivoCard(Theme::weather);
        // Adding a card that is already listed saves nothing.
        QCOMPARE(fixture.writes(), writes);

        settings->addVivoCard(Theme::music);
        QCOMPARE(settings->vivoThemes(), (QStringList{"weather", "music"}));
        settings->setCryptoCoins({"a", "b", "c", "d"});
        // With four coins the one crypto card counts as four, so weather, music and four crypto
        // cards make six.
        settings->addVivoCard(Theme::crypto); // now six cards pack
        writes = fixture.writes();
        settings->addVivoCard(Theme::date);
        // The package is full, so date is neither added nor saved.
        QCOMPARE(fixture.writes(), writes);
        QCOMPARE(settings->vivoThemes(), (QStringList{"weather", "music", "crypto"}));
    }

    void removingTakesEveryEntryAndAlwaysSaves()
    {
        SettingsFixture fixture;
        const auto settings = fixture.open();
        settings->setVivoThemes({"date", "weather", "date"});
        const int writes = fixture.writes();
        settings->removeVivoCard(Theme::date);
        // Every copy of date goes, not just the first.
        QCOMPARE(settings->vivoThemes(), QStringList{"weather"});
        settings->removeVivoCard(Theme::picture);
        // Removing a kind that is not listed still saves, so two removals make two writes.
        QCOMPARE(fixture.writes(), writes + 2);
    }

    void coreCardsMatchIdsExactly()
    {
        QCOMPARE(AppSettings::allCoreCards().size(), 14);
        // Core cards are found only by exact id, and lower-case "time" finds nothing.
        QVERIFY(!AppSettings::coreCard(QStringLiteral("time")));
        const auto clock = AppSettings::coreCard(QStringLiteral("TIME"));
        QVERIFY(clock);
        QCOMPARE(clock->title, QStringLiteral("Clock"));
        QCOMPARE(AppSettings::coreCard(QStringLiteral("MUSIC"))->needsMac, true);
        for (const AppSettings::CoreCard &card : AppSettings::allCoreCards())
            QVERIFY(!card.imageURL);
    }

    void themeRawValues()
    {
        QCOMPARE(Theme::allCases().size(), 20);
        for (const Theme theme : Theme::allCases())
            QCOMPARE(Theme::fromRawValue(theme.rawValue()), std::optional<Theme>(theme));
        // Raw values are case-sensitive.
        QVERIFY(!Theme::fromRawValue(u"Weather"));
        // library() lists the kinds that can be drawn, in this order; these are the seven used in
        // the "seven drawn kinds" row.
        QCOMPARE(raw(Theme::library()), (QStringList{"weather", "music", "claude", "crypto", "calendar", "picture", "date"}));
        QCOMPARE(Theme(Theme::uptime).icon(), QStringLiteral("clock.arrow.circlepath"));
    }

    // Kinds key sets and hashes: equal kinds meet, the twenty stay apart.
    void themesHash()
    {
        const QList<Theme> all = Theme::allCases();
        const QSet<Theme> distinct(all.begin(), all.end());
        QCOMPARE(distinct.size(), 20);
        QVERIFY(distinct.contains(*Theme::fromRawValue(u"crypto3")));
        // The same kind gives the same hash for the same seed, whether built directly or read from
        // text.
        QCOMPARE(qHash(Theme(Theme::date), 7), qHash(*Theme::fromRawValue(u"date"), 7));
        QHash<Theme, int> counts;
        for (const char16_t *raw : {u"weather", u"date", u"weather"})
            ++counts[*Theme::fromRawValue(raw)];
        QCOMPARE(counts.value(Theme::weather), 2);
        QCOMPARE(counts.value(Theme::date), 1);
    }

    void coinSymbols_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("symbol");
        // Known ids match whatever their letter case.
        QTest::newRow("known, any case") << "Ethereum" << "ETH";
        QTest::newRow("last known") << "polygon-ecosystem-token" << "POL";
        // Unknown ids are cut to five characters and upper-cased, so "my-own-token" becomes
        // "MY-OW".
        QTest::newRow("unknown cut to five") << "my-own-token" << "MY-OW";
        QTest::newRow("unknown short") << "pepe" << "PEPE";
    }
    void coinSymbols()
    {
        QFETCH(QString, id);
        QFETCH(QString, symbol);
        QCOMPARE(CryptoStats::symbol(id), symbol);
    }

    void cloudStatusChoices_data()
    {
        QTest::addColumn<std::optional<QStringList>>("stored");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"m365", "azure", "aws", "gcp", "workspace", "github", "cloudflare", "slack",
                              "zoom", "atlassian", "claude", "openai", "digitalocean", "vercel", "netlify", "npm"};
        // The reversed catalogue shows that the given order, not the catalogue's own order,
        // decides the result.
        QStringList reversed(all.rbegin(), all.rend());
        // A missing, empty or all-unknown choice falls back to the first twelve services of the
        // catalogue.
        QTest::newRow("absent") << std::optional<QStringList>() << all.mid(0, 12);
        QTest::newRow("empty") << std::optional<QStringList>(QStringList{}) << all.mid(0, 12);
        QTest::newRow("unknown only") << std::optional<QStringList>(QStringList{"myspace"}) << all.mid(0, 12);
        // Entries are trimmed and lower-cased before repeats are removed, so " Zoom" and "zoom"
        // give one entry.
        QTest::newRow("trimmed and lower-cased once") << std::optional<QStringList>(QStringList{" Zoom", "zoom"}) << QStringList{"zoom"};
        // A trailing line break is not trimmed, so "zoom\n" is unknown and the defaults apply.
        QTest::newRow("line break kept") << std::optional<QStringList>(QStringList{"zoom\n"}) << all.mid(0, 12);
        // Sixteen valid entries are cut to the first twelve in the order given.
        QTest::newRow("first twelve in given order") << std::optional<QStringList>(reversed) << reversed.mid(0, 12);
    }
    void cloudStatusChoices()
    {
        QFETCH(std::optional<QStringList>, stored);
        QFETCH(QStringList, expected);
        QCOMPARE(CloudStatus::sanitize(stored), expected);
        QCOMPARE(CloudStatus::defaults().size(), CloudStatus::maxServices);
    }

    void teamsContactJson()
    {
        const auto empty = TeamsContact::fromJson(QJsonObject{});
        // Even an empty object yields a contact, with a non-null id and an empty name.
        QVERIFY(empty && !empty->id.isNull() && empty->name.isEmpty());
        const QString id = QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
        // A lower-case id is accepted, and keys the contact does not know are ignored.
        const auto read = TeamsContact::fromJson(QJsonObject{{"id", id.toLower()}, {"name", "Ann"}, {"extra", 1}});
        QVERIFY(read);
        const QJsonObject written = read->toJson();
        // The id is written back upper-case.
        QCOMPARE(written.value(QStringLiteral("id")).toString(), id);
        // The written object always carries these four keys, listed in QJsonObject's sorted key
        // order.
        QCOMPARE(written.keys(), (QStringList{"account", "email", "id", "name"}));
        QCOMPARE(TeamsContact::fromJson(written), read);
        QVERIFY(TeamsContact::fromJson(QJsonObject{{"id", "00000000-0000-0000-0000-000000000000"}}));
        QString error;
        // An id wrapped in braces is refused.
        QVERIFY(!TeamsContact::fromJson(QJsonObject{{"id", "{" + id + "}"}}, &error));
        QVERIFY(!TeamsContact::fromJson(QJsonObject{{"email", QJsonArray{}}}, &error));
        // A non-string email is refused, and the error text names the field.
        QVERIFY(error.contains(QStringLiteral("email")));
    }
};

QUILLMOR_TEST(CubeCardsTest)
#include "CubeCardsTest.moc"
