#include "foundation/LineSplitter.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

using Lines = QList<QByteArray>;

// What the splitter must give, computed the plain way: cut at every line feed, drop the
// unfinished rest and every line over the cap.
Lines expected(const QByteArray &stream)
{
    Lines lines = stream.split('\n');
    lines.removeLast();
    lines.removeIf([](const QByteArray &line) { return line.size() > LineSplitter::maxLineBytes; });
    return lines;
}

// The lines from feeding `stream` in reads that end at `cuts`; `held` gets the most bytes
// the splitter kept at once.
Lines feedIn(const QByteArray &stream, const QList<qsizetype> &cuts, qsizetype *held = nullptr)
{
    LineSplitter splitter;
    Lines lines;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        splitter.feed(QByteArrayView(stream).sliced(from, cut - from), [&lines](QByteArrayView line) { lines.append(line.toByteArray()); });
        from = cut;
        if (held)
            *held = std::max(*held, splitter.pending());
    }
    return lines;
}

QByteArray longLine(qsizetype bytes, char fill)
{
    return QByteArray(bytes, fill);
}

} // namespace

class LineSplitterTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyChunkingOfShortStreams_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<Lines>("lines");
        QTest::newRow("two lines") << QByteArray("abc\nde\n") << Lines{"abc", "de"};
        QTest::newRow("three in a row") << QByteArray("l1\nl2\nl3\n") << Lines{"l1", "l2", "l3"};
        QTest::newRow("a line feed alone") << QByteArray("\n") << Lines{""};
        QTest::newRow("empty lines kept") << QByteArray("\n\na\n\n") << Lines{"", "", "a", ""};
        QTest::newRow("carriage return stays") << QByteArray("a\r\nb\r\n") << Lines{"a\r", "b\r"};
        QTest::newRow("unfinished last line dropped") << QByteArray("x\nyz") << Lines{"x"};
        QTest::newRow("nothing finished") << QByteArray("no end") << Lines{};
        QTest::newRow("invalid UTF-8 passed on") << QByteArray("\xff\xfe\n\xc3\n") << Lines{"\xff\xfe", "\xc3"};
    }
    // Every way to cut the stream into reads gives the same lines.
    void everyChunkingOfShortStreams()
    {
        QFETCH(QByteArray, stream);
        QFETCH(Lines, lines);
        QCOMPARE(expected(stream), lines);
        const qsizetype gaps = stream.size() - 1;
        for (quint32 mask = 0; mask < (1u << gaps); ++mask) {
            QList<qsizetype> cuts;
            for (qsizetype i = 0; i < gaps; ++i) {
                if (mask & (1u << i))
                    cuts.append(i + 1);
            }
            cuts.append(stream.size());
            QCOMPARE(feedIn(stream, cuts), lines);
        }
    }

    // Long streams around the cap, cut at random places (seeded, so a failure repeats).
    void randomChunkingsKeepTheCap_data()
    {
        QTest::addColumn<QByteArray>("stream");
        const qsizetype cap = LineSplitter::maxLineBytes;
        QTest::newRow("a line at the cap") << QByteArray("a\n" + longLine(cap, 'x') + "\nb\n");
        QTest::newRow("a line over the cap") << QByteArray("a\n" + longLine(cap + 1, 'y') + "\nb\n");
        QTest::newRow("far over, then more") << QByteArray(longLine(3 * cap, 'z') + "\nc\nd\n" + longLine(cap + 7, 'w') + "\ne\n");
        QTest::newRow("over the cap and never ended") << QByteArray("a\n" + longLine(2 * cap, 'v'));
        QByteArray logcat;
        QRandomGenerator lines(7);
        for (int i = 0; i < 2000; ++i) {
            logcat += "03-14 09:26:53.589  1234  1300 I QLinkRuvuzIvod++++++++++: ";
            logcat += QByteArray(int(lines.bounded(0, 200)), 'p');
            logcat += i % 50 == 0 ? "onProximityTriggerSignalReport\n" : "\n";
        }
        QTest::newRow("logcat lines") << logcat;
    }
    void randomChunkingsKeepTheCap()
    {
        QFETCH(QByteArray, stream);
        const Lines lines = expected(stream);
        QRandomGenerator random(20260314);
        for (int round = 0; round < 60; ++round) {
            QList<qsizetype> cuts;
            const int largest = round % 3 == 0 ? 8 : round % 3 == 1 ? 4096 : 100'000;
            for (qsizetype at = 0; at < stream.size();) {
                at = std::min(stream.size(), at + 1 + qsizetype(random.bounded(largest)));
                cuts.append(at);
            }
            qsizetype held = 0;
            QCOMPARE(feedIn(stream, cuts, &held), lines);
            QVERIFY2(held <= LineSplitter::maxLineBytes, qPrintable(QString::number(held)));
        }
    }
};

QUILLMOR_TEST(LineSplitterTest)
#include "LineSplitterTest.moc"
