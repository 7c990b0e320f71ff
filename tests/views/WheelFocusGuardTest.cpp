#include "design/WheelFocusGuard.h"
#include "support/TestMain.h"
#include "support/ViewTestLook.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// A window as the settings panes are: a field above a scrolling column three times the
// height of its viewport, with `control` at the top of the column.
struct WheelPane {
    QWidget window;
    QLineEdit *elsewhere = new QLineEdit;
    QScrollArea *scroll = new QScrollArea;
    QWidget *control;

    explicit WheelPane(QWidget *made)
        : control(made)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(elsewhere);
        layout->addWidget(scroll);
        auto *column = new QWidget;
        column->setMinimumHeight(900);
        auto *columnLayout = new QVBoxLayout(column);
        columnLayout->addWidget(control);
        columnLayout->addStretch();
        scroll->setWidgetResizable(true);
        scroll->setWidget(column);
        window.resize(320, 300);
    }

    bool show()
    {
        window.show();
        return QTest::qWaitForWindowActive(&window);
    }
};

QWidget *makeControl(const QString &kind)
{
    if (kind == u"drop-down") {
        auto *menu = new QComboBox;
        menu->addItems({QStringLiteral("EUR"), QStringLiteral("USD"), QStringLiteral("GBP")});
        menu->setCurrentIndex(1);
        return menu;
    }
    if (kind == u"spin box") {
        auto *spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(50);
        return spin;
    }
    if (kind == u"date field")
        return new QDateEdit(QDate(2026, 3, 14));
    auto *slider = new QSlider(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setValue(50);
    return slider;
}

// What the control shows, whatever kind it is.
QString shownValue(const QWidget *control)
{
    if (const auto *menu = qobject_cast<const QComboBox *>(control))
        return menu->currentText();
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(control))
        return spin->text();
    return QString::number(qobject_cast<const QAbstractSlider *>(control)->value());
}

// One notch of the wheel turned toward the user, over the middle of `control`.
void wheelDown(QWidget *control)
{
    const QPointF at = QRectF(control->rect()).center();
    QWheelEvent tick(at, control->mapToGlobal(at), QPoint(), QPoint(0, -QWheelEvent::DefaultDeltasPerStep), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(control, &tick);
}

} // namespace

class WheelFocusGuardTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
        WheelFocusGuard::install();
    }

    // A wheel tick over a control changes it only when the control has focus; otherwise the
    // pane it sits in scrolls. The wheel never gives such a control focus.
    void onlyTheFocusedControlTakesTheWheel_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("focused");
        for (const char *kind : {"drop-down", "spin box", "date field", "slider"}) {
            QTest::addRow("%s, focused", kind) << kind << true;
            QTest::addRow("%s, not focused", kind) << kind << false;
        }
    }
    void onlyTheFocusedControlTakesTheWheel()
    {
        QFETCH(QString, kind);
        QFETCH(bool, focused);
        WheelPane pane(makeControl(kind));
        QVERIFY(pane.show());
        QWidget *control = pane.control;
        QVERIFY(WheelFocusGuard::guards(control));
        (focused ? control : pane.elsewhere)->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(control->hasFocus(), focused);
        QScrollBar *bar = pane.scroll->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), 0);
        const QString before = shownValue(control);

        wheelDown(control);

        QCOMPARE(shownValue(control) != before, focused);
        QCOMPARE(bar->value() > 0, !focused);
        QCOMPARE(control->hasFocus(), focused);
        // A tick from the device would first give focus to a control whose policy asks for it.
        QVERIFY((control->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus);
        QVERIFY((control->focusPolicy() & Qt::StrongFocus) == Qt::StrongFocus);
    }
};

QUILLMOR_TEST(WheelFocusGuardTest)
#include "WheelFocusGuardTest.moc"
