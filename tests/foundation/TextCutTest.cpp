#include "foundation/TextCut.h"
#include "support/TestMain.h"

#include <QTest>

// Texts cut and counted in characters as people see them: nothing of several code units
// (an emoji, one with a skin tone, a family joined by zero-width joiners, a letter with its
// combining accent, a flag, a carriage return and line feed) is split or counted twice.
class TextCutTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("n");
        QTest::addColumn<QString>("first");  // first(text, n)
        QTest::addColumn<QString>("last");   // last(text, n)
        QTest::addColumn<QString>("elided"); // elided(text, n)
        QTest::addColumn<int>("count");
        const QString smile = QStringLiteral("\U0001F600");
        const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
        const QString family = QStringLiteral("\U0001F469\u200D\U0001F469\u200D\U0001F467");
        const QString eAcute = QStringLiteral("e\u0301");
        const QString nl = QStringLiteral("\U0001F1F3\U0001F1F1");
        const QString be = QStringLiteral("\U0001F1E7\U0001F1EA");
        const QString de = QStringLiteral("\U0001F1E9\U0001F1EA");
        QTest::newRow("plain") << "abcdef" << 4 << "abcd" << "cdef" << "abc…" << 6;
        QTest::newRow("plain, exactly n") << "abcd" << 4 << "abcd" << "abcd" << "abcd" << 4;
        QTest::newRow("emoji at the cut") << "ab" + smile + "cd" << 3 << "ab" + smile << smile + "cd" << "ab…" << 5;
        QTest::newRow("emoji just past the cut") << "ab" + smile + "cd" << 2 << "ab" << "cd" << "a…" << 5;
        QTest::newRow("skin tone") << thumb + thumb + thumb << 2 << thumb + thumb << thumb + thumb << thumb + "…" << 3;
        QTest::newRow("family") << "a" + family + "b" << 2 << "a" + family << family + "b" << "a…" << 3;
        QTest::newRow("combining accent") << "caf" + eAcute + "s" << 4 << "caf" + eAcute << "af" + eAcute + "s" << "caf…" << 5;
        QTest::newRow("flags") << nl + be + de << 2 << nl + be << be + de << nl + "…" << 3;
        // Qt 6.4 alone would split a flag that follows an emoji.
        QTest::newRow("flags after an emoji") << smile + nl + be << 2 << smile + nl << nl + be << smile + "…" << 3;
        QTest::newRow("more units than n, no more characters") << smile + nl + family << 3 << smile + nl + family << smile + nl + family
                                                               << smile + nl + family << 3;
        QTest::newRow("carriage return and line feed") << "a\r\nb" << 2 << "a\r\n" << "\r\nb" << "a…" << 3;
        QTest::newRow("one") << eAcute + "mile" << 1 << eAcute << "e" << "…" << 5;
        QTest::newRow("empty") << "" << 3 << "" << "" << "" << 0;
    }
    void cuts()
    {
        QFETCH(QString, text);
        QFETCH(int, n);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, elided);
        QFETCH(int, count);
        QCOMPARE(TextCut::first(text, n), first);
        QCOMPARE(TextCut::last(text, n), last);
        QCOMPARE(TextCut::elided(text, n), elided);
        QCOMPARE(TextCut::count(text), count);
    }
};

QUILLMOR_TEST(TextCutTest)
#include "TextCutTest.moc"
