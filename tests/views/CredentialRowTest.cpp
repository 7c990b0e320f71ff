/*
 * Tests CredentialRow and CredentialEditor against a Stored value that the widgets reach only
 * through the getter and setter of a CredentialBinding, so every write they make lands in
 * Stored::writes. Data-driven cases pin how a value is masked, which mark and buttons an empty or
 * filled row shows, and when Save is enabled. The interaction cases open the editor or the removal
 * question, act on it, and then check the writes, the changed signal and what the row displays.
 */
#include "design/SymbolView.h"
#include "support/TestMain.h"
#include "support/TestMetaTypes.h"
#include "support/ViewTestLook.h"
#include "views/CredentialEditor.h"
#include "views/labels/ElidedLabel.h"
#include "views/rows/CredentialRow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

Q_DECLARE_METATYPE(CredentialStatus)

namespace {
// Eight bullets, the fixed prefix of every masked secret whatever its length.
const QString kBullets = QStringLiteral("••••••••");

// The owner's side of the binding: where the value lives, and how often it was written.
struct Stored {
    QString value;
    QStringList writes;
    // The lambdas capture this, so a Stored must outlive the row bound to it; the setter records
    // every value it receives, duplicates included, in call order.
    CredentialBinding binding()
    {
        return {[this] { return value; }, [this](const QString &v) {
                    value = v;
                    writes << v;
                }};
    }
};

// Filled by collect while editingASecret has it installed as the message handler; it keeps
// messages of every type, not only warnings.
QStringList messages;

// Finds a message-box button by its visible text, or returns null when no button has it.
QAbstractButton *buttonNamed(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}
void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    messages << text;
}
} // namespace

class CredentialRowTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        ViewTestLook::apply();
    }

    void masked_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<QString>("shown");
        // A secret shows only bullets under 12 characters; from 12 on, the bullets are followed by
        // its last four, so "abcdefghijkl" (12) ends in "ijkl".
        QTest::newRow("11 characters") << "abcdefghijk" << true << kBullets;
        QTest::newRow("12 characters") << "abcdefghijkl" << true << kBullets + QStringLiteral("ijkl");
        // Counted after trimming: the padded value holds the 11 letters a to k, so it shows
        // bullets only.
        QTest::newRow("spaces do not count") << "  abcdefghijk \n" << true << kBullets;
        // A 24-character token keeps only its last four, and the fixed eight bullets hide its
        // length.
        QTest::newRow("long token") << "ghp_0123456789abcdefXYZ9" << true << kBullets + QStringLiteral("XYZ9");
        // Eleven flags are 44 UTF-16 units but eleven characters to a reader.
        QTest::newRow("11 flags") << QString::fromUtf8("🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱🇳🇱") << true << kBullets;
        // Nine letters plus three accented e's, each an e and a combining mark, make 12
        // characters; the last four carry those marks whole.
        QTest::newRow("12 with combining accents")
            << QString::fromUtf8("abcdefghie\u0301e\u0301e\u0301") << true
            << kBullets + QString::fromUtf8("ie\u0301e\u0301e\u0301");
        QTest::newRow("11 with combining accents") << QString::fromUtf8("abcdefghe\u0301e\u0301e\u0301") << true
                                                   << kBullets;
        // A value that is not secret is shown trimmed and in full, however short.
        QTest::newRow("not secret, trimmed") << "  me@example.com\n" << false << "me@example.com";
        QTest::newRow("not secret, short") << "id" << false << "id";
    }

    void masked()
    {
        QFETCH(QString, value);
        QFETCH(bool, secret);
        QFETCH(QString, shown);
        // Both the static rule and the label of a real row are checked, so the row must show
        // exactly what masked() returns.
        QCOMPARE(CredentialRow::masked(value, secret), shown);
        Stored stored{value, {}};
        CredentialRow row(QStringLiteral("API token"), stored.binding());
        row.setSecret(secret);
        QCOMPARE(row.valueLabel()->text(), shown);
    }

    void marks_data()
    {
        using DesignKit::ColorRole;
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("optional");
        QTest::addColumn<CredentialStatus>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<ColorRole>("color");
        QTest::addColumn<QString>("label");
        // An empty value decides the mark before the status does: this row says failed, yet it
        // shows the dashed circle because it is optional.
        QTest::newRow("empty, optional") << "" << true << CredentialStatus::failed << "circle.dashed"
                                         << ColorRole::secondaryLabel << "Not set";
        // White space alone counts as empty; being required turns the mark red and labels it
        // Missing, even with a working status.
        QTest::newRow("only spaces, required") << "  \n " << false << CredentialStatus::working
                                               << "exclamationmark.triangle.fill" << ColorRole::red << "Missing";
        QTest::newRow("unchecked") << "key" << false << CredentialStatus::unchecked << "key.fill"
                                   << ColorRole::secondaryLabel << "Saved";
        QTest::newRow("working") << "key" << true << CredentialStatus::working << "checkmark.circle.fill"
                                 << ColorRole::green << "Works";
        QTest::newRow("failed") << "key" << false << CredentialStatus::failed << "exclamationmark.triangle.fill"
                                << ColorRole::red << "Not accepted";
    }

    void marks()
    {
        using DesignKit::ColorRole;
        QFETCH(QString, value);
        QFETCH(bool, optional);
        QFETCH(CredentialStatus, status);
        QFETCH(QString, symbol);
        QFETCH(ColorRole, color);
        QFETCH(QString, label);
        Stored stored{value, {}};
        CredentialRow row(QStringLiteral("API token"), stored.binding());
        row.setOptional(optional);
        row.setStatus(status);
        QCOMPARE(row.markView()->symbol(), symbol);
        QCOMPARE(row.markView()->colorRole(), color);
        QCOMPARE(row.markView()->accessibleName(), label);

        const bool empty = value.trimmed().isEmpty();
        // isVisibleTo asks whether each part would show inside the row, so the row itself need not
        // be on screen.
        QCOMPARE(row.addButton()->isVisibleTo(&row), empty);
        QCOMPARE(row.editButton()->isVisibleTo(&row), !empty);
        QCOMPARE(row.removeButton()->isVisibleTo(&row), !empty);
        QCOMPARE(row.emptyLabel()->isVisibleTo(&row), empty);
        // The empty label repeats the mark's wording: Not set for an optional row, Missing for a
        // required one.
        if (empty)
            QCOMPARE(row.emptyLabel()->text(), optional ? QStringLiteral("Not set") : QStringLiteral("Missing"));
        // "Not accepted" follows a stored value only.
        QCOMPARE(row.failedLabel()->isVisibleTo(&row), !empty && status == CredentialStatus::failed);
    }

    void buttonsNameTheCredential()
    {
        // The buttons carry the credential's title in their tool tips and accessible names, never
        // its value.
        Stored stored{QStringLiteral("secret-value-1234"), {}};
        CredentialRow row(QStringLiteral("API token"), stored.binding());
        QCOMPARE(row.addButton()->text(), QStringLiteral("Add…"));
        QCOMPARE(row.editButton()->toolTip(), QStringLiteral("Edit API token"));
        QCOMPARE(row.editButton()->accessibleName(), QStringLiteral("Edit API token"));
        QCOMPARE(row.removeButton()->toolTip(), QStringLiteral("Remove API token"));
    }

    void saveRules_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<QString>("initial");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("nothing typed") << "" << "" << false;
        QTest::newRow("only white space") << " \t\n" << "" << false;
        QTest::newRow("a new secret") << "  abc " << "" << true;
        // Save needs a trimmed draft that is neither empty nor equal to the initial value, so the
        // padded copy of the address in the next row stays disabled.
        QTest::newRow("unchanged") << "me@example.com" << "me@example.com" << false;
        QTest::newRow("unchanged but padded") << " me@example.com\n" << "me@example.com" << false;
        QTest::newRow("changed") << "you@example.com" << "me@example.com" << true;
    }

    void saveRules()
    {
        QFETCH(QString, draft);
        QFETCH(QString, initial);
        QFETCH(bool, enabled);
        QCOMPARE(CredentialEditor::canSave(draft, initial), enabled);
        // The last field of the editor's settings is the initial value that the draft is compared
        // with.
        CredentialEditor editor({QStringLiteral("Account"), false, QStringLiteral("Paste it here"), false, initial});
        editor.field()->setText(draft);
        QCOMPARE(editor.saveButton()->isEnabled(), enabled);
    }

    // The saved secret never reaches the field, the screen or the log.
    void editingASecret()
    {
        const QString secret = QStringLiteral("sk-live-4f9a8b7c6d5e");
        Stored stored{secret, {}};
        CredentialRow row(QStringLiteral("API token"), stored.binding());
        QSignalSpy changed(&row, &CredentialRow::changed);
        row.show();
        messages.clear();
        // Installed after show, so only messages logged while editing are collected; it is
        // restored before the checks below.
        const QtMessageHandler previous = qInstallMessageHandler(collect);

        QTest::mouseClick(row.editButton(), Qt::LeftButton);
        CredentialEditor *editor = row.editor();
        QVERIFY(editor);
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(editor->heading()->text(), QStringLiteral("Edit API token"));
        // Editing a secret starts from an empty field; the saved value is never loaded into it.
        QCOMPARE(editor->field()->text(), QString());
        QCOMPARE(editor->field()->echoMode(), QLineEdit::Password);
        QCOMPARE(editor->field()->placeholderText(), QStringLiteral("Paste it here"));
        QVERIFY(editor->replaceNote());
        QCOMPARE(editor->replaceNote()->text(), QStringLiteral("Paste the new value; the saved one is replaced on Save."));
        QVERIFY(!editor->saveButton()->isEnabled());

        QCOMPARE(editor->revealButton()->toolTip(), QStringLiteral("Show"));
        QCOMPARE(editor->revealButton()->accessibleName(), QStringLiteral("Show API token"));
        editor->revealButton()->click();
        QCOMPARE(editor->field()->echoMode(), QLineEdit::Normal);
        QCOMPARE(editor->revealButton()->toolTip(), QStringLiteral("Hide"));
        QCOMPARE(editor->revealButton()->accessibleName(), QStringLiteral("Hide API token"));
        editor->revealButton()->click();
        QCOMPARE(editor->field()->echoMode(), QLineEdit::Password);

        // Three spaces alone leave Save off; the token typed next ends in a space that the write
        // must drop.
        QTest::keyClicks(editor->field(), QStringLiteral("   "));
        QVERIFY(!editor->saveButton()->isEnabled());
        QTest::keyClicks(editor->field(), QStringLiteral("sk-new-0000aaaa1111 "));
        QVERIFY(editor->saveButton()->isEnabled());
        QPointer<CredentialEditor> guard(editor);
        // Return commits and the editor is destroyed afterwards; the QPointer turns null once that
        // has happened, which QTRY_VERIFY waits for.
        QTest::keyClick(editor->field(), Qt::Key_Return);
        QTRY_VERIFY(!guard);

        qInstallMessageHandler(previous);
        // Exactly one write, trimmed: "sk-new-0000aaaa1111" is 19 characters, so the row masks it
        // to the eight bullets and "1111".
        QCOMPARE(stored.writes, QStringList{QStringLiteral("sk-new-0000aaaa1111")});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(row.valueLabel()->text(), kBullets + QStringLiteral("1111"));
        for (const QString &line : std::as_const(messages)) {
            QVERIFY2(!line.contains(secret), qPrintable(line));
            QVERIFY2(!line.contains(QStringLiteral("sk-new-0000aaaa1111")), qPrintable(line));
        }
        // Every child widget, labels included, is searched for the new token's prefix in its
        // accessible name and its text.
        for (const QWidget *w : row.findChildren<QWidget *>()) {
            QVERIFY(!w->accessibleName().contains(QStringLiteral("sk-new")));
            if (auto *label = qobject_cast<const QLabel *>(w))
                QVERIFY(!label->text().contains(QStringLiteral("sk-new")));
        }
    }

    void addingShowsNoReplaceNote()
    {
        Stored stored;
        CredentialRow row(QStringLiteral("Password"), stored.binding());
        row.show();
        QTest::mouseClick(row.addButton(), Qt::LeftButton);
        QVERIFY(row.editor());
        QCOMPARE(row.editor()->heading()->text(), QStringLiteral("Add Password"));
        // Adding has nothing to replace, so the note shown when editing a saved secret is absent.
        QVERIFY(!row.editor()->replaceNote());
        row.editor()->reject();
    }

    void editingAPlainValue()
    {
        Stored stored{QStringLiteral("  me@example.com \n"), {}};
        CredentialRow row(QStringLiteral("Account"), stored.binding());
        row.setSecret(false);
        QSignalSpy changed(&row, &CredentialRow::changed);
        row.show();
        // A plain value is shown trimmed in the row, and the editor receives it trimmed as well.
        QCOMPARE(row.valueLabel()->text(), QStringLiteral("me@example.com"));

        row.openEditor();
        CredentialEditor *editor = row.editor();
        QTRY_VERIFY(editor->isVisible());
        QCOMPARE(editor->field()->text(), QStringLiteral("me@example.com"));
        QCOMPARE(editor->field()->echoMode(), QLineEdit::Normal);
        // Not secret, so there is no reveal button to toggle.
        QVERIFY(!editor->revealButton());
        QVERIFY(!editor->saveButton()->isEnabled());
        // Return with the value unchanged still commits: the same value is written again.
        QPointer<CredentialEditor> guard(editor);
        QTest::keyClick(editor->field(), Qt::Key_Return);
        QTRY_VERIFY(!guard);
        // The padded stored value comes back trimmed in the single write.
        QCOMPARE(stored.writes, QStringList{QStringLiteral("me@example.com")});
        QCOMPARE(changed.count(), 1);
    }

    void cancelChangesNothing()
    {
        Stored stored{QStringLiteral("abc"), {}};
        CredentialRow row(QStringLiteral("Client ID"), stored.binding());
        row.setSecret(false);
        QSignalSpy changed(&row, &CredentialRow::changed);
        row.show();
        row.openEditor();
        QPointer<CredentialEditor> editor = row.editor();
        QTRY_VERIFY(editor->isVisible());
        QTest::keyClicks(editor->field(), QStringLiteral("def"));
        // Escape on the editor discards the typed "def" without a write.
        QTest::keyClick(editor, Qt::Key_Escape);
        QTRY_VERIFY(!editor);

        row.askToRemove();
        QPointer<QMessageBox> question = row.removalQuestion();
        QVERIFY(question);
        // The Cancel button carries RejectRole, and clicking it closes and deletes the question
        // without a write.
        QCOMPARE(question->buttonRole(buttonNamed(question, QStringLiteral("Cancel"))), QMessageBox::RejectRole);
        buttonNamed(question, QStringLiteral("Cancel"))->click();
        QTRY_VERIFY(!question);
        QVERIFY(stored.writes.isEmpty());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(stored.value, QStringLiteral("abc"));
    }

    void removeAsksFirst()
    {
        Stored stored{QStringLiteral("sk-0123456789"), {}};
        CredentialRow row(QStringLiteral("API Token"), stored.binding());
        QSignalSpy changed(&row, &CredentialRow::changed);
        row.show();
        QTest::mouseClick(row.removeButton(), Qt::LeftButton);
        QPointer<QMessageBox> question = row.removalQuestion();
        QVERIFY(question);
        // The question lowercases the title: "API Token" becomes "api token".
        QCOMPARE(question->text(), QStringLiteral("Remove the api token?"));
        QCOMPARE(question->informativeText(),
                 QStringLiteral("Quillmor forgets it on this computer. You can add it again at any time."));
        QAbstractButton *remove = buttonNamed(question, QStringLiteral("Remove"));
        QVERIFY(remove);
        QCOMPARE(question->buttonRole(remove), QMessageBox::DestructiveRole);
        remove->click();
        QTRY_VERIFY(!question);
        // Removal writes an empty string through the binding, once.
        QCOMPARE(stored.writes, QStringList{QString()});
        QCOMPARE(changed.count(), 1);
        // The row returns to its empty state; it was not made optional, so it reads Missing.
        QVERIFY(row.addButton()->isVisibleTo(&row));
        QCOMPARE(row.emptyLabel()->text(), QStringLiteral("Missing"));
    }

    void longPlainValueIsShortenedInTheMiddle()
    {
        const QString account = QStringLiteral("a-very-long-service-account-name@some-project.iam.example.com");
        Stored stored{account, {}};
        CredentialRow row(QStringLiteral("Account"), stored.binding());
        row.setSecret(false);
        // At 260 pixels wide the address cannot fit, so the label elides it in the middle, keeping
        // its start and its end.
        row.resize(260, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        const QString shown = row.valueLabel()->shownText();
        QVERIFY(shown.contains(QStringLiteral("…")));
        QVERIFY(shown.startsWith(QStringLiteral("a-")));
        QVERIFY(shown.endsWith(QStringLiteral(".com")));
        // Only the drawn text is shortened; text() still holds the whole address.
        QCOMPARE(row.valueLabel()->text(), account);
    }
};

QUILLMOR_TEST(CredentialRowTest)
#include "CredentialRowTest.moc"
