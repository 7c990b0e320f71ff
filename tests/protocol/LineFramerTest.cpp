/*
 * Tests LineFramer, which takes bytes in chunks and hands back complete lines. Table rows fix the
 * cutting rules: a newline ends a line, every carriage return is dropped wherever it falls, empty
 * lines are not returned, and an unfinished tail stays buffered. One test feeds a 4 MiB line in 64
 * KiB pieces. Seeded random streams, cut at random, are compared with expectedLines, which applies
 * the same rules to the whole stream at once.
 */
#include "protocol/LineFramer.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
// Joins the lines of each feed in order, which is what a caller reading chunk by chunk would
// collect.
QList<QByteArray> feedAll(LineFramer &framer, const QList<QByteArray> &chunks)
{
    QList<QByteArray> lines;
    for (const QByteArray &chunk : chunks)
        lines += framer.feed(chunk);
    return lines;
}

// What a line reader must produce from `stream`, however it arrives.
QList<QByteArray> expectedLines(const QByteArray &stream)
{
    QList<QByteArray> lines;
    const QList<QByteArray> parts = stream.split('\n');
    // The part after the last newline is unfinished and is left out. For example, "a\r\nb\n\nc"
    // splits into "a\r", "b", "", "c", giving the lines "a" and "b" with "c" still buffered.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        QByteArray line = parts.at(i);
        // Every carriage return goes, not only one before the newline, as the "cr inside" row
        // expects.
        line.replace("\r", "");
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QList<QByteArray> randomChunks(const QByteArray &stream, QRandomGenerator &random, int maxChunk)
{
    QList<QByteArray> chunks;
    for (qsizetype at = 0; at < stream.size();) {
        // Sizes are drawn from 1 to maxChunk and cut short at the stream's end, so each byte is
        // fed exactly once.
        const qsizetype size = std::min<qsizetype>(random.bounded(1, maxChunk + 1), stream.size() - at);
        chunks.append(stream.mid(at, size));
        at += size;
    }
    return chunks;
}
} // namespace

class LineFramerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cutting_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<qsizetype>("left");
        using L = QList<QByteArray>;
        QTest::newRow("crlf") << L{"abc\r\n"} << L{"abc"} << qsizetype(0);
        QTest::newRow("cr inside") << L{"a\rb\n"} << L{"ab"} << qsizetype(0);
        QTest::newRow("two feeds, no line") << L{"\n\n"} << L{} << qsizetype(0);
        QTest::newRow("only cr is empty") << L{"\r\r\n"} << L{} << qsizetype(0);
        QTest::newRow("several in one chunk") << L{"a\nbb\nccc\n"} << L{"a", "bb", "ccc"} << qsizetype(0);
        // The line ends only when the newline comes in the fourth chunk; the four bytes "next"
        // after it stay buffered.
        QTest::newRow("split over chunks") << L{"{\"ac", "t\":1", "}\r", "\nnext"} << L{"{\"act\":1}"} << qsizetype(4);
        QTest::newRow("cr at a chunk edge") << L{"ab\r", "c\n"} << L{"abc"} << qsizetype(0);
        QTest::newRow("tail kept") << L{"x\nunfinished"} << L{"x"} << qsizetype(10);
        // The explicit sizes keep the NUL byte inside the arrays rather than ending them there.
        QTest::newRow("binary bytes pass") << L{QByteArray("\xff\x00z\n", 4)} << L{QByteArray("\xff\x00z", 3)} << qsizetype(0);
    }
    void cutting()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(qsizetype, left);
        LineFramer framer;
        QCOMPARE(feedAll(framer, chunks), lines);
        QCOMPARE(framer.buffered(), left);
    }

    void bigLineInSmallChunks()
    {
        // 4 MiB in 64 KiB pieces: one line, delivered once when its feed arrives.
        const QByteArray line(4 * 1024 * 1024, 'q');
        LineFramer framer;
        for (qsizetype at = 0; at < line.size(); at += 65536) {
            QVERIFY(framer.feed(QByteArrayView(line).sliced(at, 65536)).isEmpty());
            // Every byte so far is held and nothing comes out before the newline arrives.
            QCOMPARE(framer.buffered(), at + 65536);
        }
        const QList<QByteArray> lines = framer.feed("\n");
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines.first() == line);
        QCOMPARE(framer.buffered(), 0);
    }

    // Random streams cut at random places give exactly the lines of the whole stream.
    void randomChunkingKeepsLines_data()
    {
        QTest::addColumn<quint32>("seed");
        for (quint32 seed : {1u, 7u, 42u, 1234u, 99991u})
            QTest::newRow(qPrintable(QString::number(seed))) << seed;
    }
    void randomChunkingKeepsLines()
    {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QByteArray stream;
        // The newline appears twice, so line ends are drawn twice as often as any other byte;
        // sizeof - 1 drops the literal's terminating NUL, while the embedded \x00 remains one of
        // the choices.
        static const char alphabet[] = "{}\":,abc\r\n\n\x00\xff\x7f";
        const int length = random.bounded(1000, 200000);
        stream.reserve(length);
        for (int i = 0; i < length; ++i)
            stream.append(alphabet[random.bounded(int(sizeof alphabet - 1))]);
        LineFramer framer;
        const QList<QByteArray> lines = feedAll(framer, randomChunks(stream, random, 4096));
        QCOMPARE(lines, expectedLines(stream));
        // Everything after the last newline stays buffered; with no newline at all, lastIndexOf
        // gives -1 and the whole stream counts.
        QCOMPARE(framer.buffered(), stream.size() - stream.lastIndexOf('\n') - 1);
    }
};

QUILLMOR_TEST(LineFramerTest)
#include "LineFramerTest.moc"
