/*
 * Checks the status widgets against one shared table of looks. StatusKinds::look gives each
 * StatusKind its symbol, colour role, tag tint and spoken word, and the tests confirm that
 * StatusLabel and Tag draw from that same table. Other slots show widgets on screen and measure
 * their laid-out geometry. They prove that text wraps instead of being cut, that BusyLabel's
 * spinner runs only while shown, and that AccentFillButtonStyle's look follows press, size and
 * enabled state, including an enabled state inherited from a parent. Plain-text formats are
 * checked throughout, so markup in shown strings appears literally.
 */
#include "design/SymbolView.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "views/AccentFillButtonStyle.h"
#include "views/EmptyState.h"
#include "views/labels/BusyLabel.h"
#include "views/labels/Spinner.h"
#include "views/labels/StatusKind.h"
#include "views/labels/StatusLabel.h"
#include "views/labels/Tag.h"
#include "views/rows/RemoveMark.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using DesignKit::ColorRole;

// Registers StatusKind with Qt's meta-type system so QTest::addColumn and QFETCH can carry it in
// kindLooks' data table.
Q_DECLARE_METATYPE(StatusKind)

class StatusViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before every slot of this class; the colour and size comparisons below assume
        // the look it sets up.
        ViewTestLook::apply();
    }

    void kindLooks_data()
    {
        QTest::addColumn<StatusKind>("kind");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<ColorRole>("color");
        QTest::addColumn<double>("tint");
        QTest::addColumn<QString>("spoken");
        // Each row pairs a kind with the exact look it must produce; only info has the lower tint
        // (0.12 against 0.18) and a secondary label colour instead of a signal colour.
        QTest::newRow("ok") << StatusKind::ok << "checkmark.circle.fill" << ColorRole::green << 0.18 << "OK";
        QTest::newRow("attention") << StatusKind::attention << "exclamationmark.triangle.fill" << ColorRole::orange
                                   << 0.18 << "Needs attention";
        QTest::newRow("failed") << StatusKind::failed << "xmark.octagon.fill" << ColorRole::red << 0.18 << "Failed";
        QTest::newRow("info") << StatusKind::info << "info.circle" << ColorRole::secondaryLabel << 0.12 << "Note";
        QTest::newRow("update") << StatusKind::update << "arrow.down.circle.fill" << ColorRole::accent << 0.18
                                << "Update available";
    }

    // The same kind looks and reads the same in the label, the tag and the spoken text.
    void kindLooks()
    {
        QFETCH(StatusKind, kind);
        QFETCH(QString, symbol);
        QFETCH(ColorRole, color);
        QFETCH(double, tint);
        QFETCH(QString, spoken);
        // The table itself is checked first, so a failure here points at StatusKinds::look rather
        // than at a widget that reads from it.
        const StatusKindLook look = StatusKinds::look(kind);
        QCOMPARE(look.symbol, symbol);
        QCOMPARE(look.color, color);
        QCOMPARE(look.tagTintOpacity, tint);
        QCOMPARE(look.spokenWord, spoken);

        StatusLabel label(QStringLiteral("Bar is linked."), kind);
        QCOMPARE(label.symbolView()->symbol(), symbol);
        QCOMPARE(label.symbolView()->colorRole(), color);
        // The spoken word and a colon prefix the text, so for the attention row the accessible
        // name reads "Needs attention: Bar is linked.".
        QCOMPARE(label.accessibleName(), spoken + QStringLiteral(": Bar is linked."));
        // Only info dims the message text to the secondary label role; every other kind keeps the
        // normal label colour.
        const ColorRole textRole = kind == StatusKind::info ? ColorRole::secondaryLabel : ColorRole::label;
        QCOMPARE(label.textLabel()->palette().color(QPalette::WindowText), DesignKit::color(textRole));

        Tag tag(QStringLiteral("Beta"), kind);
        // Unlike StatusLabel, the tag's accessible name is only its own text, with no spoken
        // status word added.
        QCOMPARE(tag.accessibleName(), QStringLiteral("Beta"));
        // QColor stores alpha as an integer, so a tint of 0.18 comes back only approximately,
        // hence the 0.01 tolerance.
        QVERIFY(qAbs(tag.fillColor().alphaF() - tint) < 0.01);
        // rgb() drops the alpha, so this checks that the fill is the role colour itself, only made
        // translucent.
        QCOMPARE(tag.fillColor().rgb(), DesignKit::color(color).rgb());
    }

    void statusLabelWrapsAndNeverCuts()
    {
        QWidget box;
        auto *layout = new QVBoxLayout(&box);
        // The text ends with markup so the plain-text check can see it kept literally; at 220
        // pixels wide it needs more than three lines.
        const QString text = QStringLiteral(
            "The bar did not answer the last three requests, so Quillmor stopped asking and waits for it to come back "
            "on the network; nothing is lost meanwhile. <b>Not bold</b>");
        auto *label = new StatusLabel(text, StatusKind::attention, &box);
        layout->addWidget(label);
        layout->addStretch(1);
        // A narrow box forces wrapping, and the stretch below the label lets it take its full
        // height instead of being squeezed.
        box.resize(220, 400);
        box.show();
        // Geometry is only final once the window is exposed and laid out, so the size checks must
        // wait for it.
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QLabel *textLabel = label->textLabel();
        QCOMPARE(textLabel->textFormat(), Qt::PlainText);
        QCOMPARE(textLabel->text(), text);
        QVERIFY(textLabel->wordWrap());
        const int oneLine = textLabel->fontMetrics().height();
        // The failure message carries the actual height, showing how many lines were laid out.
        QVERIFY2(textLabel->height() > 3 * oneLine, qPrintable(QString::number(textLabel->height())));
        // A height at least equal to heightForWidth at the current width proves no wrapped line is
        // clipped at the bottom.
        QVERIFY(textLabel->height() >= textLabel->heightForWidth(textLabel->width()));
        // Only the leading bit is tested, so extra vertical flags in the alignment do not matter.
        QVERIFY(textLabel->alignment() & Qt::AlignLeading);
    }

    void busyLabelSpinsWhileShown()
    {
        BusyLabel busy(QStringLiteral("Looking for modules…"));
        QCOMPARE(busy.textLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(busy.textLabel()->palette().color(QPalette::WindowText), DesignKit::color(ColorRole::secondaryLabel));
        // The spinner stays idle until the label is shown and stops again on hide, so a hidden
        // busy label runs no animation.
        QVERIFY(!busy.spinner()->isSpinning());
        busy.show();
        QVERIFY(busy.spinner()->isSpinning());
        busy.hide();
        QVERIFY(!busy.spinner()->isSpinning());
    }

    void accentButtonLooks()
    {
        const QPalette p = ViewTestLook::light();
        // The three flags after the palette are enabled, pressed and large, in that order; the
        // rows below vary one at a time.
        const auto enabled = AccentFillButtonStyle::look(p, true, false, false);
        QCOMPARE(enabled.fill, DesignKit::color(ColorRole::accent, p));
        QCOMPARE(enabled.label, QColor(Qt::white));
        QCOMPARE(enabled.opacity, 1.0);
        QCOMPARE(enabled.padding, QMargins(10, 3, 10, 3));
        QCOMPARE(AccentFillButtonStyle::look(p, true, true, false).opacity, 0.75);
        QCOMPARE(AccentFillButtonStyle::look(p, true, false, true).padding, QMargins(14, 6, 14, 6));
        const auto disabled = AccentFillButtonStyle::look(p, false, false, false);
        QCOMPARE(disabled.label, DesignKit::color(ColorRole::secondaryLabel, p));
        // A disabled button fills with its own label colour at about 0.18 alpha, so fill and label
        // share RGB and differ only in transparency.
        QCOMPARE(disabled.fill.rgb(), disabled.label.rgb());
        QVERIFY(qAbs(disabled.fill.alphaF() - 0.18) < 0.01);
    }

    // Disabling any container disables the button: it greys out and ignores clicks.
    void accentButtonFollowsItsContainer()
    {
        QWidget container;
        auto *layout = new QVBoxLayout(&container);
        auto *plain = new QPushButton(QStringLiteral("Install"), &container);
        auto *large = new QPushButton(QStringLiteral("Publish"), &container);
        AccentFillButtonStyle::apply(plain);
        AccentFillButtonStyle::apply(large, true);
        layout->addWidget(plain);
        layout->addWidget(large);
        container.show();
        QVERIFY(QTest::qWaitForWindowExposed(&container));
        // apply installs the style on the button itself, so the button's style() is the object to
        // ask for its current look.
        auto *style = qobject_cast<AccentFillButtonStyle *>(plain->style());
        QVERIFY(style);
        // The large variant must be taller; the width check only requires it not to be more than
        // 20 pixels narrower than the plain one.
        QVERIFY(large->sizeHint().height() > plain->sizeHint().height());
        QVERIFY(large->sizeHint().width() > plain->sizeHint().width() - 20);

        QSignalSpy clicks(plain, &QPushButton::clicked);
        // Between press and release the look reports the pressed opacity of 0.75, read from the
        // live button state.
        QTest::mousePress(plain, Qt::LeftButton);
        QCOMPARE(style->lookFor(plain).opacity, 0.75);
        QTest::mouseRelease(plain, Qt::LeftButton);
        QCOMPARE(style->lookFor(plain).opacity, 1.0);
        QCOMPARE(clicks.count(), 1);
        // The capsule's corner, not only the label, takes the click.
        QTest::mouseClick(plain, Qt::LeftButton, {}, QPoint(3, plain->height() / 2));
        // A click at x=3 lands near the capsule's left edge; the count reaching 2 shows that spot
        // still belongs to the button.
        QCOMPARE(clicks.count(), 2);

        // Only the container is disabled; the button becomes disabled through its parent, and the
        // style's look must follow that too.
        container.setEnabled(false);
        QCOMPARE(style->lookFor(plain).label, DesignKit::color(ColorRole::secondaryLabel));
        QTest::mouseClick(plain, Qt::LeftButton);
        // The count stays at 2 because a disabled button emits no clicked signal.
        QCOMPARE(clicks.count(), 2);
    }

    void removeMark()
    {
        int pressed = 0;
        // The callback runs on each click; capturing pressed by reference lets the test count the
        // calls.
        RemoveMark mark(QStringLiteral("Amsterdam"), [&pressed] { ++pressed; });
        QCOMPARE(mark.size(), QSize(28, 22));
        QCOMPARE(mark.toolTip(), QStringLiteral("Remove Amsterdam"));
        QCOMPARE(mark.accessibleName(), QStringLiteral("Remove Amsterdam"));
        mark.show();
        // A click at (1,1), the very corner, must still reach the mark's callback.
        QTest::mouseClick(&mark, Qt::LeftButton, {}, QPoint(1, 1));
        QCOMPARE(pressed, 1);

        RemoveMark unnamed(QString{});
        // An empty name still gives the fixed prefix, trailing space included.
        QCOMPARE(unnamed.toolTip(), QStringLiteral("Remove "));
    }

    void emptyState()
    {
        // The button has no parent when made; the parent check below shows EmptyState adopts it,
        // so it is freed with the view.
        auto *actions = new QPushButton(QStringLiteral("Find modules"));
        EmptyState empty(QStringLiteral("info.circle"), QStringLiteral("No modules"),
                         QStringLiteral("<i>Tap the bar</i> to wake them."), actions);
        // Both title and body are plain text, so the italic markup in the body shows as written.
        QCOMPARE(empty.titleLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(empty.textLabel()->textFormat(), Qt::PlainText);
        // The body is capped at 380 pixels wide, keeping long text in a narrow column even in a
        // wide pane.
        QCOMPARE(empty.textLabel()->maximumWidth(), 380);
        QVERIFY(empty.textLabel()->alignment() & Qt::AlignHCenter);
        QCOMPARE(empty.symbolView()->colorRole(), ColorRole::secondaryLabel);
        QCOMPARE(empty.actions()->parent(), &empty);
        QCOMPARE(empty.layout()->contentsMargins(), QMargins(28, 28, 28, 28));
        QCOMPARE(empty.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        QCOMPARE(empty.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }

    // A long title and text wrap onto as many lines as they need, none cut off, and stay
    // centred in a pane of ordinary width.
    void emptyStateShowsEveryLine()
    {
        // The body sentence repeated three times guarantees more than two lines at a width of 300.
        EmptyState empty(QStringLiteral("info.circle"), QStringLiteral("No DaziRov or RozEzu Found"),
                         QStringLiteral("Tap the bar's screen so the modules are awake, then look again. ").repeated(3));
        empty.resize(300, 500);
        empty.show();
        QVERIFY(QTest::qWaitForWindowExposed(&empty));
        for (QLabel *label : {empty.titleLabel(), empty.textLabel()}) {
            // The label's text is the failure message, so it is clear whether the title or the
            // body was cut.
            QVERIFY2(label->height() >= label->heightForWidth(label->width()), qPrintable(label->text()));
            QVERIFY(label->width() <= 380);
            // Centres may differ by one pixel because integer geometry rounds when widths are odd.
            QVERIFY(qAbs(label->geometry().center().x() - empty.rect().center().x()) <= 1);
        }
        QVERIFY(empty.textLabel()->height() > 2 * empty.textLabel()->fontMetrics().height());
    }
};

QUILLMOR_TEST(StatusViewsTest)
#include "StatusViewsTest.moc"
