/*
 * Checks DateCard on fixed dates: the locale it formats with, the lines it draws for each style
 * with and without weekday and year, each line's box, size, alignment and shadow, and the
 * background corners. Locale-dependent tests set the user locale through ScopedLocale first. The
 * lines test keeps a CardKit::TextRecorder alive across the render and compares its calls, in
 * order, with the expected Line list.
 */
#include "cards/CardProbe.h"
#include "cards/DateCard.h"
#include "support/TestMain.h"

#include <QTest>

using namespace CardProbe;
using Style = AppSettings::DateStyle;

namespace {
// The rows expect this date to be named Saturday, with 12 and December drawn on separate lines.
const QDateTime kSaturday(QDate(2026, 12, 12), QTime(9, 30));
// Day and month differ, so their order shows.
const QDateTime kThursday(QDate(2026, 3, 5), QTime(9, 30));

// The height (from the bottom, in sides) each text's line is centred on, with its size.
struct Line {
    QString text;
    // Both centre and size are fractions of the card side; lines() multiplies them by 240.
    double centre;
    double size;
};
} // namespace

// Registers QList<Line> with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(QList<Line>)

class DateCardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void locale_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("card");
        QTest::newRow("US") << "en_US" << "en_US";
        QTest::newRow("English in the Netherlands") << "en_NL" << "en_NL";
        // In every row the card locale is English with the user's region kept, so nl_NL gives
        // en_NL; C has no region and gives plain en.
        QTest::newRow("Dutch") << "nl_NL" << "en_NL";
        QTest::newRow("German") << "de_DE" << "en_DE";
        QTest::newRow("no region") << "C" << "en";
    }
    void locale()
    {
        QFETCH(QString, user);
        QFETCH(QString, card);
        ScopedLocale pinned(user);
        QCOMPARE(DateCard::locale(), card);
    }

    void lines_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("weekday");
        QTest::addColumn<bool>("year");
        QTest::addColumn<QList<Line>>("lines");
        const QString us = QStringLiteral("en_US");
        QTest::newRow("long, all") << us << kSaturday << int(Style::long_) << true << true
                                   << QList<Line>{{"Saturday", 0.8, 0.1}, {"12", 0.54, 0.36}, {"December", 0.30, 0.11}, {"2026", 0.18, 0.08}};
        // Dropping the weekday moves the other lines up by 0.08 (0.54 to 0.62, 0.30 to 0.38, 0.18
        // to 0.26), while dropping the year only removes the last line.
        QTest::newRow("long, no weekday") << us << kSaturday << int(Style::long_) << false << true
                                          << QList<Line>{{"12", 0.62, 0.36}, {"December", 0.38, 0.11}, {"2026", 0.26, 0.08}};
        QTest::newRow("long, no year") << us << kSaturday << int(Style::long_) << true << false
                                       << QList<Line>{{"Saturday", 0.8, 0.1}, {"12", 0.54, 0.36}, {"December", 0.30, 0.11}};
        QTest::newRow("long, day and month") << us << kSaturday << int(Style::long_) << false << false
                                             << QList<Line>{{"12", 0.62, 0.36}, {"December", 0.38, 0.11}};
        QTest::newRow("short, all") << us << kSaturday << int(Style::short_) << true << true
                                    << QList<Line>{{"Sat", 0.8, 0.1}, {"12", 0.54, 0.36}, {"Dec", 0.30, 0.11}, {"2026", 0.18, 0.08}};
        QTest::newRow("short, no weekday") << us << kSaturday << int(Style::short_) << false << true
                                           << QList<Line>{{"12", 0.62, 0.36}, {"Dec", 0.38, 0.11}, {"2026", 0.26, 0.08}};
        // With nl_NL set the names stay English, matching the en_NL card locale.
        QTest::newRow("names stay English for a Dutch user") << "nl_NL" << kSaturday << int(Style::long_) << true << false
                                                             << QList<Line>{{"Saturday", 0.8, 0.1}, {"12", 0.54, 0.36}, {"December", 0.30, 0.11}};
        // Numeric style puts the weekday at 0.72 and the whole date on one 0.135 line; US order is
        // month first, so 5 March reads 3/5/26, or 03/05 without a year.
        QTest::newRow("numeric US, year") << us << kThursday << int(Style::numeric) << true << true << QList<Line>{{"Thursday", 0.72, 0.1}, {"3/5/26", 0.48, 0.135}};
        QTest::newRow("numeric US, no year") << us << kThursday << int(Style::numeric) << true << false << QList<Line>{{"Thursday", 0.72, 0.1}, {"03/05", 0.48, 0.135}};
        // NL and DE put the day first with a four-digit year, while C falls back to month first.
        QTest::newRow("numeric NL, year") << "nl_NL" << kThursday << int(Style::numeric) << false << true << QList<Line>{{"05/03/2026", 0.48, 0.135}};
        QTest::newRow("numeric NL, no year") << "en_NL" << kThursday << int(Style::numeric) << false << false << QList<Line>{{"05/03", 0.48, 0.135}};
        QTest::newRow("numeric German, year") << "de_DE" << kThursday << int(Style::numeric) << true << true
                                              << QList<Line>{{"Thursday", 0.72, 0.1}, {"05/03/2026", 0.48, 0.135}};
        QTest::newRow("no region") << "C" << kThursday << int(Style::numeric) << false << false << QList<Line>{{"03/05", 0.48, 0.135}};
    }
    void lines()
    {
        QFETCH(QString, user);
        QFETCH(QDateTime, moment);
        QFETCH(int, style);
        QFETCH(bool, weekday);
        QFETCH(bool, year);
        QFETCH(QList<Line>, lines);
        ScopedLocale pinned(user);
        CardKit::TextRecorder recorder;
        // The recorder exists before the render, so its calls() hold the texts this render draws,
        // in draw order.
        const auto bytes = DateCard::render(240, Style(style), weekday, year, moment);
        QVERIFY(bytes && opaque(*bytes));
        QCOMPARE(recorder.calls().size(), lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const CardKit::TextCall &call = recorder.calls().at(i);
            const Line &want = lines.at(i);
            QCOMPARE(call.text, want.text);
            const double f = want.size * 240;
            // The box spans the full width and is 1.3 f high, centred on centre · 240: for 12 it
            // is 112.32 high with its lower edge at 129.6 − 56.16 = 73.44 from the bottom.
            QVERIFY2(sameRect(call.rect, qtRect(0, want.centre * 240 - 0.65 * f, 240, 1.3 * f, 240)), qPrintable(want.text));
            QVERIFY(qFuzzyCompare(call.style.size, f));
            QCOMPARE(call.style.align, CardKit::Align::centre);
            QCOMPARE(call.style.shadow, CardKit::standardShadow);
        }
    }

    void background()
    {
        const auto bytes = DateCard::render(240, Style::long_, true, true, kSaturday);
        QVERIFY(bytes);
        // Corner pixels hold no text, so they show the two ends of the gradient, each matched
        // within 2 per channel.
        QVERIFY(near(pixel(*bytes, 240, 0, 0), CardKit::rgb(0.30, 0.12, 0.16), 2));
        QVERIFY(near(pixel(*bytes, 240, 239, 239), CardKit::rgb(0.10, 0.04, 0.06), 2));
        // A side of 0 gives a result that tests false.
        QVERIFY(!DateCard::render(0, Style::long_, true, true, kSaturday));
    }
};

QUILLMOR_TEST(DateCardTest)
#include "DateCardTest.moc"
