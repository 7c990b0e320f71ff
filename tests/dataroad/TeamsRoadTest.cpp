#include "DataRoadBench.h"
#include "core/AppSettings.h"
#include "foundation/TeamsContact.h"
#include "support/TestMain.h"

#include <QTest>

// The Teams page's actions through the real data server to the real feed: this computer
// opens nothing here (the road has no opener), and the bar still hears ok.
class TeamsRoadTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void actionsOverHttp()
    {
        DataRoadBench bench(QStringList{QStringLiteral("chess")});
        TeamsContact ann;
        ann.name = QStringLiteral("Ann");
        ann.email = QStringLiteral("ann@contoso.com");
        bench.settings->setTeamsContacts({ann});
        bench.hub->startBarDataServer();
        const auto post = [&bench](const QByteArray &path) {
            const QByteArray answer = RoadWire::get(bench.port(), path, "POST", {"X-Quillmor: action"});
            return Wire::statusLine(answer).mid(9) + ' ' + Wire::body(answer);
        };
        QCOMPARE(post("/teams/call/0/video"), QByteArray("200 OK {\"ok\":true}"));
        QVERIFY2(bench.said.contains(QStringLiteral("Teams: Could not open Teams for Ann from the bar.")), qPrintable(bench.said.join(u'|')));
        QCOMPARE(post("/teams/call/1/chat"), QByteArray("404 Not Found no such contact"));
        QCOMPARE(post("/teams/join/0123456789abcdef"), QByteArray("404 Not Found no such meeting"));
        QCOMPARE(post("/teams/join/0123456789ABCDEF"), QByteArray("400 Bad Request not a Teams request"));
        const QJsonObject card = QJsonDocument::fromJson(Wire::body(RoadWire::get(bench.port(), "/teams/data.json"))).object();
        QCOMPARE(card.value(QLatin1String("contacts")).toArray().size(), 1);
        QCOMPARE(card.value(QLatin1String("authorized")), QJsonValue(false));
    }
};

QUILLMOR_TEST(TeamsRoadTest)
#include "TeamsRoadTest.moc"
