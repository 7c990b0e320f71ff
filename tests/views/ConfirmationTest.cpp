/*
 * Checks that Confirmation::ask puts the question's title and message into labels as plain text,
 * and that pressing Cancel never runs the confirm callback.
 */
#include "views/Confirmation.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

// Confirmations quote names from outside (apps, release assets, screensavers): markup in
// them is shown as typed, never drawn.
class ConfirmationTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void outsideTextIsPlainAndCancelCallsNothing()
    {
        QWidget parent;
        int confirmed = 0;
        const Confirmation::Question question{QStringLiteral("Remove <b>Deep Sea</b>?"),
                                              QStringLiteral("<img src=\"file:///etc/passwd\">asset.apk"),
                                              QStringLiteral("Remove")};
        QPointer<QMessageBox> box = Confirmation::ask(&parent, question, [&confirmed] { ++confirmed; });
        QVERIFY(box);
        const QList<QLabel *> labels = box->findChildren<QLabel *>();
        int quoted = 0;
        for (QLabel *label : labels) {
            // Labels are matched by their full text, and exactly two must equal the quoted title
            // and message; QLabel::text() returns the raw string in any format, so the format
            // check is what catches rich text.
            if (label->text() == question.title || label->text() == question.message) {
                QCOMPARE(label->textFormat(), Qt::PlainText);
                ++quoted;
            }
        }
        QCOMPARE(quoted, 2);

        for (QAbstractButton *button : box->buttons())
            if (button->text() == QStringLiteral("Cancel"))
                button->click();
        // The lambda counts calls; zero after Cancel means the box closed without confirming.
        QCOMPARE(confirmed, 0);
    }
};

QUILLMOR_TEST(ConfirmationTest)
#include "ConfirmationTest.moc"
