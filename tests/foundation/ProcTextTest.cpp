/*
 * Tests ProcText on ordinary files in a temporary folder. A kept ProcText::File reads the whole
 * file from its start on each read(), returns empty bytes while the file is missing, and sees
 * rewrites and files created after it. lineStartingWith, Fields and number pick apart the text
 * read.
 */
#include "foundation/ProcText.h"
#include "support/TestMain.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class ProcTextTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // /proc/stat on a machine with many cores and interrupts runs past one read's buffer.
    void readsPastTheFirstPiece()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stat"));
        QByteArray text;
        // Lines run from "intr 0\n" (7 bytes) to "intr 3999\n" (10 bytes), 38890 bytes in all.
        for (int i = 0; i < 4000; ++i)
            text += "intr " + QByteArray::number(i) + '\n';
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ProcText::File kept(path);
        QCOMPARE(kept.read(), text);
        QCOMPARE(kept.read(), text); // read again from its start
        // A missing file reads as empty bytes rather than failing.
        QCOMPARE(ProcText::File(dir.filePath(QStringLiteral("none"))).read(), QByteArray());
    }

    // A kept file reads what is there now: rewritten in place, or made after the first try.
    void keptFileReadsAfresh()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("meminfo"));
        ProcText::File kept(path);
        // The file does not exist yet when it is first read.
        QCOMPARE(kept.read(), QByteArray());
        const auto write = [&path](const QByteArray &bytes) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        };
        write("MemTotal: 100 kB\nMemAvailable: 50 kB\n");
        QCOMPARE(kept.read(), QByteArray("MemTotal: 100 kB\nMemAvailable: 50 kB\n"));
        // A shorter rewrite must return only the new bytes, with no tail of the old content.
        write("MemTotal: 7 kB\n");
        QCOMPARE(kept.read(), QByteArray("MemTotal: 7 kB\n"));
        QVERIFY(QFile::remove(path));
        QCOMPARE(kept.read(), QByteArray());
        write("MemTotal: 8 kB\n");
        QCOMPARE(kept.read(), QByteArray("MemTotal: 8 kB\n"));
    }

    void lines()
    {
        // A match must begin a line, so "xMemTotal:" is skipped; the first match wins (3, not 4);
        // the final line has no newline.
        const QByteArray text = "MemFree: 1 kB\nxMemTotal: 2 kB\nMemTotal: 3 kB\nMemTotal: 4 kB";
        QCOMPARE(ProcText::lineStartingWith(text, "MemTotal:").toByteArray(), QByteArray("MemTotal: 3 kB"));
        QCOMPARE(ProcText::lineStartingWith(text, "MemFree:").toByteArray(), QByteArray("MemFree: 1 kB"));
        QVERIFY(ProcText::lineStartingWith(text, "Cached:").isEmpty());
        QCOMPARE(ProcText::lineStartingWith("a\nlast", "last").toByteArray(), QByteArray("last"));
    }

    void fieldsAndNumbers_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<QByteArray>>("fields");
        QTest::newRow("runs of blanks") << QByteArray("  12 \t 34   56 ") << QList<QByteArray>{"12", "34", "56"};
        QTest::newRow("none") << QByteArray(" \t ") << QList<QByteArray>{};
        QTest::newRow("a unit") << QByteArray("1234 kB") << QList<QByteArray>{"1234", "kB"};
    }
    void fieldsAndNumbers()
    {
        QFETCH(QByteArray, line);
        QFETCH(QList<QByteArray>, fields);
        ProcText::Fields split(line);
        QList<QByteArray> got;
        // Fields splits on runs of spaces and tabs; an empty field marks the end.
        for (QByteArrayView field = split.next(); !field.isEmpty(); field = split.next())
            got << field.toByteArray();
        QCOMPARE(got, fields);
    }

    void numbers()
    {
        // The largest quint64 is accepted; rejected are empty text, a trailing unit, either sign,
        // one past the maximum, a leading blank and hex.
        QCOMPARE(ProcText::number("18446744073709551615"), std::optional<quint64>(18446744073709551615ULL));
        for (const char *bad : {"", "12kB", "-1", "+1", "18446744073709551616", " 1", "0x10"})
            QVERIFY2(!ProcText::number(bad), bad);
    }
};

QUILLMOR_TEST(ProcTextTest)
#include "ProcTextTest.moc"
