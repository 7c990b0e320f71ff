/*
 * Checks that every symbol name the application uses resolves to an icon that really draws, and
 * that the DesignKit colour and font roles keep their promised relations. symbolsInSources scans
 * the source tree named by QUILLMOR_SOURCE_DIR for symbol literals, so the tests compare the real
 * code against SymbolIcons rather than a hand-kept list. inkOf counts non-transparent pixels to
 * show a drawing is neither blank nor solid. Later slots render icons and fonts under the light
 * and dark palettes from ViewTestLook, and the last ones switch the application palette and escape
 * tool-tip markup.
 */
#include "core/shared/Theme.h"
#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSvgRenderer>
#include <QTest>
#include <QTextDocument>

namespace {
// Every symbol name the application's code (or one folder of it) writes, found by its
// _symbol suffix.
QSet<QString> symbolsInSources(const QString &folder = QStringLiteral("KavriWorkspaceApp"))
{
    // An unset variable gives an empty set rather than a scan of the working directory;
    // everySymbolInTheCodeResolves then fails on its own check of the variable.
    const QString root = qEnvironmentVariable("QUILLMOR_SOURCE_DIR");
    if (root.isEmpty())
        return {};
    // Captures the text inside a u"..."_symbol literal; a name containing a quote or backslash is
    // not matched, and static keeps the compiled pattern across calls.
    static const QRegularExpression literal(QStringLiteral("u\"([^\"\\\\]+)\"_symbol"));
    QSet<QString> names;
    // Both .cpp and .h files in every subfolder are read, so a symbol named only in a header
    // counts too.
    QDirIterator it(root + QLatin1Char('/') + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // An unreadable file is skipped rather than failing the scan.
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        // globalMatch finds each occurrence in the file, and the set drops names written more than
        // once.
        for (auto match = literal.globalMatch(text); match.hasNext();)
            names.insert(match.next().captured(1));
    }
    return names;
}

// How many pixels of a drawing are not transparent.
int inkOf(const QIcon &icon, int side)
{
    // Converted to ARGB32 so qAlpha reads a real alpha channel whatever format the pixmap came in.
    const QImage image = icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
    return ink;
}
} // namespace

class SymbolTableTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    void everySymbolInTheCodeResolves()
    {
        const QSet<QString> used = symbolsInSources();
        // Checked right after the scan so an unset variable reports this clear message rather than
        // only the failing spot checks.
        QVERIFY2(!qEnvironmentVariableIsEmpty("QUILLMOR_SOURCE_DIR"), "QUILLMOR_SOURCE_DIR is not set");
        // The scan must see the views' symbols, or it looks in the wrong place.
        QVERIFY(used.contains(QStringLiteral("checkmark.circle.fill")));
        QVERIFY(used.contains(QStringLiteral("line.3.horizontal")));
        QStringList missing;
        for (const QString &name : used) {
            const QIcon icon = SymbolIcons::icon(name);
            // A name counts as missing both when no icon exists and when the icon yields no
            // 16-pixel pixmap.
            if (icon.isNull() || icon.pixmap(QSize(16, 16)).isNull())
                missing << name;
        }
        // Sorted so the failure message lists names in a stable order, since QSet iteration order
        // is not fixed.
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no icon for: ") + missing.join(QStringLiteral(", "))));
    }

    // Whatever the desktop theme offers, each symbol's own drawing exists and draws something.
    void everyBundledDrawingDraws()
    {
        const QStringList all = SymbolIcons::all();
        // Turning the list into a set and comparing sizes proves no name appears twice.
        QCOMPARE(QSet<QString>(all.begin(), all.end()).size(), all.size());
        for (const QString &name : all) {
            const QIcon drawing = SymbolIcons::bundled(name);
            QVERIFY2(!drawing.isNull(), qPrintable(name));
            const int ink = inkOf(drawing, 24);
            // At 24 pixels a drawing must ink more than 24 pixels, one row's worth, and fewer than
            // all 576, so neither a blank nor a solid square passes.
            QVERIFY2(ink > 24 && ink < 24 * 24, qPrintable(name + QStringLiteral(": ") + QString::number(ink)));
        }
    }

    // The cube's cards draw only our own drawings, never the desktop theme's: every symbol
    // they and the card kinds name has one, and it draws.
    void cardSymbolsHaveOurDrawings()
    {
        // Scanning only the cards folder limits the check to symbols the cards write themselves.
        QSet<QString> names = symbolsInSources(QStringLiteral("KavriWorkspaceApp/cards"));
        // These two spot checks prove the scan actually reached the cards folder.
        QVERIFY(names.contains(QStringLiteral("cloud.sun.fill")));
        QVERIFY(names.contains(QStringLiteral("checkmark.circle")));
        // Each Theme's icon joins the set, since those names come from Theme::icon and not from a
        // literal the scan could find.
        for (const Theme theme : Theme::allCases())
            names.insert(theme.icon());
        QStringList missing;
        for (const QString &name : names) {
            const QString path = SymbolIcons::drawingPath(name);
            QSvgRenderer drawing(path);
            // A name fails if it has no bundled file, the file is not a valid SVG, or SymbolIcons
            // cannot make an icon for it.
            if (path.isEmpty() || !drawing.isValid() || SymbolIcons::icon(name).isNull())
                missing << name;
        }
        missing.sort();
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no drawing for: ") + missing.join(QStringLiteral(", "))));
        // An unknown name yields an empty path, which the loop above treats as missing.
        QVERIFY(SymbolIcons::drawingPath(QStringLiteral("no.such.symbol")).isEmpty());
    }

    void unknownNameGivesNoIcon()
    {
        // The warning for an unknown name is expected; ignoreMessage keeps it out of the output
        // and also fails the test if it is not printed.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("no icon for symbol")));
        QVERIFY(SymbolIcons::icon(QStringLiteral("no.such.symbol")).isNull());
        QVERIFY(!SymbolIcons::knows(QStringLiteral("no.such.symbol")));
    }

    void symbolsAreDrawnInTheirRoleColour()
    {
        // Drawing in pure red makes the role colour easy to check pixel by pixel.
        const QImage red = SymbolIcons::icon(QStringLiteral("minus.circle"), QColor(255, 0, 0))
                               .pixmap(QSize(24, 24))
                               .toImage()
                               .convertToFormat(QImage::Format_ARGB32);
        bool sawInk = false;
        for (int y = 0; y < red.height(); ++y) {
            for (int x = 0; x < red.width(); ++x) {
                const QRgb px = red.pixel(x, y);
                // Only fully opaque pixels are checked; antialiased edges are blended and would
                // not hold exact channel values.
                if (qAlpha(px) < 255)
                    continue;
                sawInk = true;
                QCOMPARE(qRed(px), 255);
                QCOMPARE(qGreen(px), 0);
            }
        }
        // sawInk stops a blank image from passing just because the loop found nothing to check.
        QVERIFY(sawInk);
    }

    void rolesFollowLightAndDark()
    {
        using DesignKit::ColorRole;
        const QPalette light = ViewTestLook::light();
        const QPalette dark = ViewTestLook::dark();
        // The two palettes must be told apart by isDark before any role comparison means anything.
        QVERIFY(!DesignKit::isDark(light));
        QVERIFY(DesignKit::isDark(dark));
        for (ColorRole role : {ColorRole::label, ColorRole::secondaryLabel, ColorRole::green, ColorRole::orange, ColorRole::red})
            QVERIFY(DesignKit::color(role, light) != DesignKit::color(role, dark));
        // Secondary text sits between the text and the background, in both themes.
        for (const QPalette &p : {light, dark}) {
            const int text = DesignKit::color(ColorRole::label, p).lightness();
            const int secondary = DesignKit::color(ColorRole::secondaryLabel, p).lightness();
            const int window = p.color(QPalette::Window).lightness();
            // qMin and qMax let one check serve light, where text is darker than the window, and
            // dark, where it is lighter.
            QVERIFY(qMin(text, window) < secondary && secondary < qMax(text, window));
        }
        // In the dark theme the accent role is the palette's own Highlight colour.
        QCOMPARE(DesignKit::color(ColorRole::accent, dark), dark.color(QPalette::Highlight));
    }

    void fontRolesKeepTheirOrder()
    {
        using DesignKit::FontRole;
        const auto size = [](FontRole role) { return DesignKit::font(role).pointSizeF(); };
        QVERIFY(size(FontRole::caption) < size(FontRole::callout));
        QVERIFY(size(FontRole::callout) < size(FontRole::body));
        // Headline matches body in size and differs from it only in weight.
        QCOMPARE(size(FontRole::headline), size(FontRole::body));
        QVERIFY(DesignKit::font(FontRole::headline).weight() > DesignKit::font(FontRole::body).weight());
        QVERIFY(size(FontRole::body) < size(FontRole::title3));
        QVERIFY(size(FontRole::title3) < size(FontRole::largeTitle));
    }

    // The monospaced roles promise digits of one width on any machine: fontconfig does not mark
    // every monospaced face as such (Noto Sans Mono), and a body face may have proportional
    // digits. The title role keeps a body face whose digits already are of one width.
    void monospacedRolesHaveDigitsOfOneWidth_data()
    {
        QTest::addColumn<QString>("body");
        // An empty family keeps the application font as the test look set it.
        QTest::newRow("the test look") << QString();
        QTest::newRow("Lato") << QStringLiteral("Lato");
        QTest::newRow("a monospaced body") << QStringLiteral("DejaVu Sans Mono");
    }
    void monospacedRolesHaveDigitsOfOneWidth()
    {
        using DesignKit::FontRole;
        QFETCH(QString, body);
        // Each row swaps only the family of the application font, so the roles are derived from
        // bases with different digit widths.
        QFont base = QApplication::font();
        if (!body.isEmpty())
            base.setFamily(body);
        const QFont code = DesignKit::font(FontRole::calloutMonospaced, base);
        const QFont title = DesignKit::font(FontRole::title3MonospacedDigits, base);
        QVERIFY(ViewTestLook::digitsOfOneWidth(code));
        QVERIFY(ViewTestLook::digitsOfOneWidth(title));
        // Picking a face with even digits must not change the size the plain role would have.
        QCOMPARE(code.pointSizeF(), DesignKit::font(FontRole::callout, base).pointSizeF());
        QCOMPARE(title.pointSizeF(), DesignKit::font(FontRole::title3, base).pointSizeF());
        // When the base face already has even digits, the title role keeps its family; QFontInfo
        // reports the face actually resolved, not the one requested.
        if (ViewTestLook::digitsOfOneWidth(base))
            QCOMPARE(QFontInfo(title).family(), QFontInfo(base).family());
    }

    void styledWidgetFollowsAThemeSwitch()
    {
        QWidget window;
        // The label is owned by window, which deletes it; the reference only shortens the calls.
        auto &label = *new QLabel(QStringLiteral("note"), &window);
        DesignKit::style(&label, DesignKit::FontRole::callout, DesignKit::ColorRole::secondaryLabel);
        const QColor before = label.palette().color(QPalette::WindowText);
        QCOMPARE(before, DesignKit::color(DesignKit::ColorRole::secondaryLabel, ViewTestLook::light()));
        // QTRY_COMPARE polls while processing events, so the check also passes when the restyle
        // happens on a later event rather than inside setPalette.
        QApplication::setPalette(ViewTestLook::dark());
        QTRY_COMPARE(label.palette().color(QPalette::WindowText),
                     DesignKit::color(DesignKit::ColorRole::secondaryLabel, ViewTestLook::dark()));
        // Switching back must restore the exact first colour, showing the style follows every
        // switch and not just the first.
        QApplication::setPalette(ViewTestLook::light());
        QTRY_COMPARE(label.palette().color(QPalette::WindowText), before);
    }

    void toolTipsShowMarkupAsText()
    {
        // Text without markup passes through unchanged.
        QCOMPARE(DesignKit::toolTip(QStringLiteral("Remove API token")), QStringLiteral("Remove API token"));
        const QString sly = QStringLiteral("Remove <b>bold</b> & co");
        const QString tip = DesignKit::toolTip(sly);
        // Text with markup characters comes back as rich text that escapes them; parsing it as
        // HTML must give back the original string.
        QVERIFY(Qt::mightBeRichText(tip));
        QTextDocument doc;
        doc.setHtml(tip);
        QCOMPARE(doc.toPlainText(), sly);
    }
};

QUILLMOR_TEST(SymbolTableTest)
#include "SymbolTableTest.moc"
