/*
 * Checks BrowserConfirmation::ask. The box it shows must be a warning box with plain-text texts,
 * exactly two buttons, Open and Ignore, and Ignore as the default. It must call the callback
 * exactly once with the user's choice, whichever way it is closed, and it must go away afterwards,
 * which the QPointer turning null shows. The tests also check where the box belongs. With no
 * window visible, it has no parent and is application-modal. With a window shown, it takes that
 * window as parent and is window-modal.
 */
#include "app/BrowserConfirmation.h"

#include "support/TestMain.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace {
// Returns null when no button has that text or when the match is not a QPushButton.
QPushButton *buttonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == text)
            return qobject_cast<QPushButton *>(button);
    }
    return nullptr;
}
} // namespace

class BrowserConfirmationTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answersOnceHoweverItCloses_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("open");
        QTest::newRow("Open") << "Open" << true;
        QTest::newRow("Ignore") << "Ignore" << false;
        QTest::newRow("Escape") << "Escape" << false;
        // Return presses the default button, Ignore, so the answer is false.
        QTest::newRow("Return takes the default") << "Return" << false;
    }
    void answersOnceHoweverItCloses()
    {
        QFETCH(QString, how);
        QFETCH(bool, open);

        QList<bool> answers;
        // Texts from outside that would mean something as rich text.
        const QString informative = QStringLiteral("The bar <b>Desk</b> asks this computer to open\n\nexample.com\nhttps://example.com/?a=1&b=<i>2</i>");
        QPointer<QMessageBox> box = BrowserConfirmation::ask(QStringLiteral("Open a web page the DiveVez asked for?"), informative,
                                                             [&answers](bool choice) { answers.append(choice); });
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        QCOMPARE(box->icon(), QMessageBox::Warning);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        // Finds the informative label that QMessageBox creates under this object name.
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(label);
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), informative);
        QCOMPARE(box->buttons().size(), 2);
        QCOMPARE(box->defaultButton(), buttonNamed(box, QStringLiteral("Ignore")));
        QVERIFY(buttonNamed(box, QStringLiteral("Open")));

        if (how == u"Escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (how == u"Return")
            QTest::keyClick(box, Qt::Key_Return);
        else
            buttonNamed(box, how)->click();
        // Waits until the box is deleted; the QPointer turns null only then.
        QTRY_VERIFY(!box);
        // Exactly one answer, whichever way the box was closed.
        QCOMPARE(answers, QList<bool>{open});
    }

    void belongsToTheVisibleWindow()
    {
        QList<bool> answers;
        const auto answer = [&answers](bool choice) { answers.append(choice); };
        QPointer<QMessageBox> alone = BrowserConfirmation::ask(QStringLiteral("Open?"), QString(), answer);
        // No window is shown yet, so the box gets no parent.
        QCOMPARE(alone->parentWidget(), nullptr);
        QCOMPARE(alone->windowModality(), Qt::ApplicationModal);
        alone->reject();
        QTRY_VERIFY(!alone);

        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QPointer<QMessageBox> sheet = BrowserConfirmation::ask(QStringLiteral("Open?"), QString(), answer);
        QCOMPARE(sheet->parentWidget(), &window);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        sheet->reject();
        QTRY_VERIFY(!sheet);
        // Each rejected box answers false once.
        QCOMPARE(answers, (QList<bool>{false, false}));
    }
};

QUILLMOR_TEST(BrowserConfirmationTest)
#include "BrowserConfirmationTest.moc"
