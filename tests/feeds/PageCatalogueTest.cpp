#include "feeds/PageCatalogue.h"

#include "support/TestMain.h"

#include <QSet>
#include <QTest>

class PageCatalogueTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The one list: every page once, in the bar's app order, each with what the Apps page and
    // the hub need; served exactly where this computer serves the data, a feed exactly where
    // one is built.
    void allPages()
    {
        const QStringList order{"monitor", "claude", "crypto", "weather", "music", "calendar", "flights", "sky", "news", "verse",
                                "tasks", "haven", "tide", "strava", "cask", "schiphol", "teletekst", "earth", "seo", "portfolio",
                                "status", "actions", "jira", "climate", "books", "traffic", "connection", "chess", "teams", "walk"};
        const QSet<QString> served{"claude", "music", "calendar", "tasks", "haven", "strava", "cask", "schiphol", "seo", "portfolio",
                                   "actions", "jira", "climate", "books", "traffic", "connection", "chess", "teams", "walk"};
        const QSet<QString> withFeed{"claude", "music", "calendar", "tasks", "weather", "actions", "jira", "schiphol", "traffic", "connection", "portfolio", "haven", "seo", "chess", "climate", "books", "cask"};
        QStringList ids;
        for (const PageInfo &page : PageCatalogue::all()) {
            ids.append(page.id);
            QVERIFY2(!page.title.isEmpty() && !page.apk.isEmpty(), qPrintable(page.id));
            QCOMPARE(page.package(), QStringLiteral("nl.tavelmoor.quillmor.") + page.id);
            QCOMPARE(page.served, served.contains(page.id));
            QCOMPARE(bool(page.feed), withFeed.contains(page.id));
            QCOMPARE(PageCatalogue::find(page.id), &page);
        }
        QCOMPARE(ids, order);
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 30);
        QCOMPARE(PageCatalogue::servedIds().size(), 19);
        QVERIFY(!PageCatalogue::find(QStringLiteral("Chess")));
    }

    // The secrets keep their stored names; the rest of a page's wiring is its own.
    void secretsAndRules()
    {
        QMap<QString, QStringList> secrets;
        for (const PageInfo &page : PageCatalogue::all()) {
            if (!page.secrets.isEmpty())
                secrets.insert(page.id, page.secrets);
        }
        QCOMPARE(secrets, (QMap<QString, QStringList>{{"tasks", {"linear"}},
                                                      {"haven", {"aisstream"}},
                                                      {"cask", {"whiskystats"}},
                                                      {"books", {"eboekhouden-token"}},
                                                      {"actions", {"github-actions-token"}},
                                                      {"schiphol", {"schiphol-id", "schiphol-key"}},
                                                      {"jira", {"jira-email", "jira-token"}},
                                                      {"connection", {"asus-user", "asus-password"}},
                                                      {"portfolio", {"kraken-key", "kraken-secret"}},
                                                      {"seo", {"google-client-id", "google-client-secret", "pagespeed-key", "google-tokens"}},
                                                      {"climate", {"tado-tokens", "netatmo-tokens", "netatmo-client-id", "netatmo-client-secret"}}}));
        // A page with actions or a configuration section is served or gets the configuration.
        QStringList withSection;
        for (const PageInfo &page : PageCatalogue::all()) {
            if (page.configSection)
                withSection.append(page.id);
            if (page.parseAction)
                QVERIFY2(page.served, qPrintable(page.id));
        }
        withSection.sort();
        QCOMPARE(withSection, (QStringList{"crypto", "earth", "flights", "news", "sky", "status", "teletekst", "tide", "verse", "weather"}));
    }

    void scopedPage()
    {
        const qsizetype before = PageCatalogue::all().size();
        {
            PageInfo page;
            page.id = QStringLiteral("kite");
            page.served = true;
            PageCatalogue::ScopedPage added(page);
            QCOMPARE(PageCatalogue::all().size(), before + 1);
            QCOMPARE(PageCatalogue::all().constLast().id, QStringLiteral("kite"));
            QVERIFY(PageCatalogue::servedIds().contains(QStringLiteral("kite")));
        }
        QCOMPARE(PageCatalogue::all().size(), before);
        QVERIFY(!PageCatalogue::find(QStringLiteral("kite")));
    }
};

QUILLMOR_TEST(PageCatalogueTest)
#include "PageCatalogueTest.moc"
