/*
 * Tests how AppIcon and CardIcon get pictures through the shared IconFetcher and IconCache, with
 * answers served by a LoopbackHttpStub that can hold, trickle or redirect, plus a closed port that
 * refuses. An icon shows its symbol when given one, else a letter tile, until a decoded picture
 * arrives; a decoded picture is cached by address and shown at once to any later icon, and an
 * address that failed is not asked again. Because the fetcher and cache are shared, tests count
 * requests per stub or compare requestsStarted() before and after.
 */
#include "appicons/AppIcon.h"
#include "appicons/CardIcon.h"
#include "appicons/IconCache.h"
#include "appicons/IconFetcher.h"
#include "appicons/IconLoader.h"
#include "support/LoopbackHttpStub.h"
#include "design/SymbolView.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"

#include <QBuffer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "support/TestPictures.h"

namespace {
QByteArray pngOf(QSize size, QColor color)
{
    return TestPictures::png(size, color);
}

// A 32×32 one-colour PNG answer with the right type; the status can be set to test error codes.
LoopbackHttpStub::Answer png(QColor color = Qt::red, int status = 200)
{
    LoopbackHttpStub::Answer a;
    a.status = status;
    a.contentType = "image/png";
    a.body = pngOf(QSize(32, 32), color);
    return a;
}

// Reads the top-left pixel of the loader's image, which is enough to tell the one-colour pictures
// apart.
QColor colorOf(const AppIcon &icon)
{
    return icon.loader()->image().pixelColor(0, 0);
}
} // namespace

class IconLoaderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    // Two icons asking at once, and a third one later: one request, three pictures.
    void addressIsFetchedOnce()
    {
        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer slow = png(Qt::green);
        // hold keeps the answer back until release(), so both icons ask while the first request is
        // still open.
        slow.hold = true;
        stub.route(QStringLiteral("/app.png"), slow);
        const QUrl url = stub.url(QStringLiteral("/app.png"));
        AppIcon first(url, QStringLiteral("Clock"), QStringLiteral("info.circle"), 22);
        AppIcon second(url, QStringLiteral("Clock"), {}, 22);
        first.show();
        second.show();
        QTRY_COMPARE(stub.requests(QStringLiteral("/app.png")), 1);
        // While waiting, the face depends on whether a symbol was given: info.circle for the first
        // icon, none for the second.
        QCOMPARE(first.face(), AppIcon::Face::symbol);
        QCOMPARE(second.face(), AppIcon::Face::letter);

        stub.release(QStringLiteral("/app.png"));
        QTRY_COMPARE(first.face(), AppIcon::Face::picture);
        QTRY_COMPARE(second.face(), AppIcon::Face::picture);
        QCOMPARE(colorOf(first), QColor(Qt::green));

        // A different size still takes the cached picture at once, without a second request.
        AppIcon third(url, QStringLiteral("Clock"), {}, 52);
        third.show();
        QCOMPARE(third.face(), AppIcon::Face::picture);
        QCOMPARE(stub.requests(QStringLiteral("/app.png")), 1);
    }

    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("shown");
        const QByteArray picture = pngOf(QSize(8, 8), Qt::blue);
        QTest::newRow("png") << 200 << QByteArray("image/png") << picture << true;
        // A picture is shown whenever the body decodes, whatever the content type or the status
        // says.
        QTest::newRow("png with a wrong type") << 200 << QByteArray("text/plain") << picture << true;
        QTest::newRow("error status with a picture") << 404 << QByteArray("image/png") << picture << true;
        QTest::newRow("html") << 200 << QByteArray("text/html") << QByteArray("<html><body>moved</body></html>") << false;
        QTest::newRow("error page") << 500 << QByteArray("text/html") << QByteArray("<h1>oops</h1>") << false;
        // An empty body, or one cut to half its bytes, fails to decode just like the HTML pages.
        QTest::newRow("empty") << 200 << QByteArray("image/png") << QByteArray() << false;
        QTest::newRow("cut off") << 200 << QByteArray("image/png") << picture.left(picture.size() / 2) << false;
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(bool, shown);
        LoopbackHttpStub stub;
        stub.route(QStringLiteral("/icon"), {status, contentType, body});
        const QUrl url = stub.url(QStringLiteral("/icon"));
        AppIcon icon(url, QStringLiteral("x"), QStringLiteral("info.circle"), 22);
        // finished is spied before show, so the single fetch, success or failure, is counted.
        QSignalSpy done(&IconFetcher::shared(), &IconFetcher::finished);
        icon.show();
        QTRY_COMPARE(done.count(), 1);
        // A failure leaves the symbol and puts nothing in the cache.
        QCOMPARE(icon.face(), shown ? AppIcon::Face::picture : AppIcon::Face::symbol);
        QCOMPARE(IconCache::find(url).has_value(), shown);

        // A failed address is not asked again: not by this icon, not by a new one.
        icon.loader()->load(url);
        AppIcon another(url, QStringLiteral("x"), {}, 22);
        another.show();
        // The new icon has no symbol, so a failed address leaves it on its letter.
        QCOMPARE(another.face(), shown ? AppIcon::Face::picture : AppIcon::Face::letter);
        // After the retry by load() and the new icon, the server has still seen only one request.
        QCOMPARE(stub.totalRequests(), 1);
    }

    // A picture that arrives after the icon moved on is kept, not shown; it shows at once
    // when the icon comes back to it.
    void lateAnswerIsCachedNotShown()
    {
        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer slow = png(Qt::red);
        slow.hold = true;
        stub.route(QStringLiteral("/a.png"), slow);
        stub.route(QStringLiteral("/b.png"), png(Qt::blue));
        const QUrl a = stub.url(QStringLiteral("/a.png"));
        const QUrl b = stub.url(QStringLiteral("/b.png"));
        AppIcon icon(a, QStringLiteral("x"), QStringLiteral("info.circle"), 22);
        icon.show();
        QTRY_COMPARE(stub.requests(QStringLiteral("/a.png")), 1);
        // Moving to b while a is held; b answers at once and its blue picture shows.
        icon.setUrl(b);
        QTRY_COMPARE(icon.face(), AppIcon::Face::picture);
        QCOMPARE(colorOf(icon), QColor(Qt::blue));

        // Spied after b finished, so the single signal awaited here is a's late answer.
        QSignalSpy done(&IconFetcher::shared(), &IconFetcher::finished);
        stub.release(QStringLiteral("/a.png"));
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(colorOf(icon), QColor(Qt::blue));
        QVERIFY(IconCache::find(a));

        // Back on a, the cached red picture shows synchronously, with no second request.
        icon.setUrl(a);
        QCOMPARE(icon.face(), AppIcon::Face::picture);
        QCOMPARE(colorOf(icon), QColor(Qt::red));
        QCOMPARE(stub.requests(QStringLiteral("/a.png")), 1);
    }

    void changingTheAddressShowsTheFallbackAtOnce()
    {
        LoopbackHttpStub stub;
        stub.route(QStringLiteral("/shown.png"), png(Qt::red));
        LoopbackHttpStub::Answer slow = png(Qt::blue);
        slow.hold = true;
        stub.route(QStringLiteral("/next.png"), slow);
        AppIcon icon(stub.url(QStringLiteral("/shown.png")), QStringLiteral("x"), QStringLiteral("info.circle"), 22);
        icon.show();
        QTRY_COMPARE(icon.face(), AppIcon::Face::picture);
        icon.setUrl(stub.url(QStringLiteral("/next.png")));
        // The old red picture is dropped at once; the symbol shows while the held answer waits.
        QCOMPARE(icon.face(), AppIcon::Face::symbol);
        // No address at all also leaves the symbol and clears the loader's address.
        icon.setUrl(std::nullopt);
        QCOMPARE(icon.face(), AppIcon::Face::symbol);
        QVERIFY(!icon.loader()->url());
    }

    void refusedConnectionLeavesTheFallback()
    {
        // A port with nothing listening, so the connection is refused and the address is marked
        // failed.
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/icon.png").arg(LoopbackHttpStub::closedPort()));
        AppIcon icon(url, QStringLiteral("x"), QStringLiteral("info.circle"), 22);
        icon.show();
        QTRY_VERIFY(IconFetcher::shared().hasFailed(url));
        QCOMPARE(icon.face(), AppIcon::Face::symbol);
    }

    // An answer that trickles in fails by its pace as a silent one does by its time-out.
    void slowServerTimesOut_data()
    {
        QTest::addColumn<bool>("trickles");
        QTest::newRow("silent") << false;
        QTest::newRow("a byte every 5 ms") << true;
    }
    void slowServerTimesOut()
    {
        QFETCH(bool, trickles);
        ScopedTimeScale fast(0.001);  // the 60-second limit becomes 60 ms
        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer slow = png();
        // The silent row holds the whole answer back; the trickling row sends it slowly instead,
        // so only the pace limit can end it.
        slow.hold = !trickles;
        slow.trickle = trickles ? 1 : 0;
        const QString path = trickles ? QStringLiteral("/trickle.png") : QStringLiteral("/never.png");
        stub.route(path, slow);
        const QUrl url = stub.url(path);
        AppIcon icon(url, QStringLiteral("x"), QStringLiteral("info.circle"), 22);
        icon.show();
        // Up to 5 s of real time is allowed for the scaled limit to fire.
        QTRY_VERIFY_WITH_TIMEOUT(IconFetcher::shared().hasFailed(url), 5000);
        QCOMPARE(icon.face(), AppIcon::Face::symbol);
    }

    void oversizedAnswerIsDropped()
    {
        LoopbackHttpStub stub;
        LoopbackHttpStub::Answer huge = png();
        // maxBodyBytes of padding after a whole PNG puts the body over the limit by the PNG's own
        // size.
        huge.body.append(QByteArray(IconFetcher::maxBodyBytes, 'x'));
        stub.route(QStringLiteral("/huge.png"), huge);
        const QUrl url = stub.url(QStringLiteral("/huge.png"));
        AppIcon icon(url, QStringLiteral("x"), QStringLiteral("info.circle"), 22);
        icon.show();
        QTRY_VERIFY(IconFetcher::shared().hasFailed(url));
        QCOMPARE(icon.face(), AppIcon::Face::symbol);
    }

    void largePictureIsScaledDown()
    {
        QByteArray big = pngOf(QSize(1024, 512), Qt::magenta);
        QBuffer buffer(&big);
        buffer.open(QIODevice::ReadOnly);
        const QImage image = IconFetcher::decode(&buffer);
        // 1024×512 is scaled to fit maxSide while keeping its 2:1 shape: maxSide by maxSide/2.
        QCOMPARE(image.size(), QSize(IconFetcher::maxSide, IconFetcher::maxSide / 2));
    }

    void redirects_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("followed");
        // %1 is replaced by the stub's port; only the redirect to http on the same server is
        // followed, not one to a file or to another scheme.
        QTest::newRow("same server") << "http://127.0.0.1:%1/real.png" << true;
        QTest::newRow("a file") << "file:///etc/hostname" << false;
        QTest::newRow("another scheme") << "ftp://127.0.0.1:%1/real.png" << false;
    }

    void redirects()
    {
        QFETCH(QString, target);
        QFETCH(bool, followed);
        LoopbackHttpStub stub;
        stub.route(QStringLiteral("/real.png"), png(Qt::cyan));
        LoopbackHttpStub::Answer moved{302, "text/plain", "moved"};
        // The Location header carries the target, with the port filled in where the row has %1.
        moved.headers = {{"Location", (target.contains(u"%1") ? target.arg(stub.port()) : target).toUtf8()}};
        stub.route(QStringLiteral("/moved.png"), moved);
        const QUrl url = stub.url(QStringLiteral("/moved.png"));
        AppIcon icon(url, QStringLiteral("x"), QStringLiteral("info.circle"), 22);
        QSignalSpy done(&IconFetcher::shared(), &IconFetcher::finished);
        icon.show();
        QTRY_COMPARE(done.count(), 1);
        // A redirect that is not followed ends the fetch without a picture, leaving the symbol.
        QCOMPARE(icon.face(), followed ? AppIcon::Face::picture : AppIcon::Face::symbol);
    }

    void onlyWebAddressesAreFetched_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("ftp") << "ftp://127.0.0.1/icon.png";
        QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
        QTest::newRow("resource") << "qrc:/symbols/pencil.svg";
        // An http address without a host is turned away like the non-web schemes.
        QTest::newRow("no host") << "http:///icon.png";
    }

    void onlyWebAddressesAreFetched()
    {
        QFETCH(QString, address);
        const int before = IconFetcher::shared().requestsStarted();
        AppIcon icon(QUrl(address), QStringLiteral("Weather"), {}, 22);
        icon.show();
        // No request is started for any of these, and with no symbol given the icon shows its
        // letter.
        QCOMPARE(IconFetcher::shared().requestsStarted(), before);
        QCOMPARE(icon.face(), AppIcon::Face::letter);
    }

    // A file picture is read only for the user's own card pictures.
    void filePicturesOnlyForCards()
    {
        QTemporaryDir dir;
        const QString path = Fixture::write(dir.path(), QStringLiteral("card.png"), pngOf(QSize(16, 16), Qt::yellow));
        const QUrl file = QUrl::fromLocalFile(path);

        AppIcon app(file, QStringLiteral("Card"), {}, 22);
        app.show();
        // A plain AppIcon does not read file addresses: it shows its letter.
        QCOMPARE(app.face(), AppIcon::Face::letter);

        CardIcon card({QStringLiteral("Card"), QStringLiteral("info.circle"), file}, 22);
        card.show();
        QVERIFY(card.appIcon());
        // A card with a picture address uses an AppIcon and no SymbolView, and its file picture is
        // read.
        QVERIFY(!card.symbolView());
        QCOMPARE(card.appIcon()->face(), AppIcon::Face::picture);

        const QUrl missing = QUrl::fromLocalFile(dir.path() + QStringLiteral("/gone.png"));
        CardIcon gone({QStringLiteral("Card"), QStringLiteral("info.circle"), missing}, 22);
        gone.show();
        // A missing file falls back to the card's symbol.
        QCOMPARE(gone.appIcon()->face(), AppIcon::Face::symbol);
    }

    void cardWithoutPictureShowsItsSymbolOnly()
    {
        CardIcon card({QStringLiteral("Weather"), QStringLiteral("info.circle"), std::nullopt}, 40);
        QVERIFY(!card.appIcon());
        QVERIFY(card.symbolView());
        QCOMPARE(card.symbolView()->symbol(), QStringLiteral("info.circle"));
        // Without a picture the card is only its symbol, sized to the requested side: 40 gives
        // 40×40.
        QCOMPARE(card.size(), QSize(40, 40));
    }

    void letterTile_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("letter");
        // The letter is the first character a reader sees, upper-cased; an empty title gives "?".
        QTest::newRow("lower case") << "quillmor" << "Q";
        QTest::newRow("empty") << "" << "?";
        QTest::newRow("accented") << QString::fromUtf8("élan") << QString::fromUtf8("É");
        // A character is a whole cluster: the emoji keeps its skin-tone modifier, and e with a
        // combining acute becomes E with the same mark.
        QTest::newRow("emoji with a modifier") << QString::fromUtf8("👍🏽 Likes") << QString::fromUtf8("👍🏽");
        QTest::newRow("combining mark") << QString::fromUtf8("e\u0301cole") << QString::fromUtf8("E\u0301");
    }

    void letterTile()
    {
        QFETCH(QString, title);
        QFETCH(QString, letter);
        QCOMPARE(AppIcon::letterOf(title), letter);
        AppIcon icon(std::nullopt, title, {}, 22);
        // No address and no symbol, so the icon shows its letter tile.
        QCOMPARE(icon.face(), AppIcon::Face::letter);
    }
};

QUILLMOR_TEST(IconLoaderTest)
#include "IconLoaderTest.moc"
