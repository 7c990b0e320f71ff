/*
 * Tests the contact file store, the links built from a contact, and the people view's form, rows
 * and removal question. The store and view tests each work in a QTemporaryDir. A ContactStore is
 * the state they share: the view adds to and removes from it, and a test reads it back either
 * directly or through a fresh ContactStore on the same folder, which shows what reached the file.
 * FakeSchemeHandlers decides which URL schemes count as having an application on this computer.
 * The opener lambda given to PeopleView records or answers each URL the view tries to open, so no
 * real program starts.
 */
#include "people/ContactStore.h"
#include "people/PeopleActions.h"
#include "people/pages/PeopleView.h"
#include "support/FakeSchemeHandlers.h"
#include "support/PanePictures.h"
#include "support/TestEnvironment.h"
#include "support/TestMain.h"
#include "views/labels/FieldProblem.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

namespace {

// Only name, email and phone are set; every other field, id included, stays as a
// default-constructed Contact has it.
Contact peopleContact(const QString &name, const QString &email, const QString &phone = {})
{
    Contact contact;
    contact.name = name;
    contact.email = email;
    contact.phone = phone;
    return contact;
}

// Keeps store order and duplicates, so a comparison checks both how many entries there are and
// their sequence.
QStringList peopleNames(const ContactStore &store)
{
    QStringList names;
    for (const Contact &c : store.contacts())
        names << c.name;
    return names;
}

// Counts the copies an unreadable contacts.json is moved aside to. Any suffix after "unreadable-"
// matches, so the test never depends on how the copy is named.
QStringList asideCopies(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("contacts.json.unreadable-*")}, QDir::Files | QDir::Hidden);
}

} // namespace

// Each private slot is one test. A slot ending in _data adds rows, which the slot of the same name
// reads with QFETCH, once per row.
class PeopleTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Missing, empty and broken files; what a save writes and with which mode.
    void storeFiles()
    {
        // The "app" subfolder is not created, so the first store opens on a folder that does not
        // exist.
        const QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("app"));
        {
            // Reading a missing folder gives an empty list and writes nothing; the file only
            // appears with a save.
            const ContactStore store(folder);
            QVERIFY(store.contacts().isEmpty());
            QVERIFY(!QFile::exists(store.path()));
        }
        // An empty JSON array reads as no contacts and is not treated as broken.
        Fixture::write(folder, QStringLiteral("contacts.json"), "[]");
        QVERIFY(ContactStore(folder).contacts().isEmpty());

        // One element without "phone": the list is unreadable, kept aside once, then replaced.
        const QByteArray broken = "[{\"id\":\"7D444840-9DC0-11D1-B245-5FFDCE74FAD2\",\"name\":\"Ann\",\"email\":\"ann@x.com\",\"phone\":\"\"},"
                                  "{\"id\":\"8D444840-9DC0-11D1-B245-5FFDCE74FAD2\",\"name\":\"Bo\",\"email\":\"bo@x.com\"}]";
        Fixture::write(folder, QStringLiteral("contacts.json"), broken);
        // With umask 022 a plain new file would be 0644, so the 0600 checked below must come from
        // the store itself. The old mask is restored after the save.
        const mode_t previous = ::umask(022);
        ContactStore store(folder);
        // The broken file reads as empty, and reading alone sets nothing aside.
        QVERIFY(store.contacts().isEmpty());
        QVERIFY(asideCopies(folder).isEmpty());
        // The first save after the failed read moves the broken file aside and then writes the new
        // one-person list.
        store.add(peopleContact(QStringLiteral("Cy"), QStringLiteral("cy@x.com")));
        ::umask(previous);
        QCOMPARE(asideCopies(folder).size(), 1);
        // The copy set aside holds the broken bytes unchanged.
        QCOMPARE(Fixture::read(QDir(folder).filePath(asideCopies(folder).first())), broken);
        QCOMPARE(Fixture::mode(store.path()), 0600);
        const QByteArray written = Fixture::read(store.path());
        // The list is written compactly, with no newline or space anywhere.
        QVERIFY(!written.contains('\n') && !written.contains(' '));
        const QJsonArray array = QJsonDocument::fromJson(written).array();
        QCOMPARE(array.size(), 1);
        // QJsonObject sorts its keys. All four are written, phone among them, even though Cy's
        // phone is empty.
        QCOMPARE(array.first().toObject().keys(), (QStringList{"email", "id", "name", "phone"}));
        // The id goes to the file as an upper-case UUID without braces, in the same form as the
        // ids in the broken sample above.
        QCOMPARE(array.first().toObject().value(QLatin1String("id")).toString(), store.contacts().first().id.toString(QUuid::WithoutBraces).toUpper());

        // The same person twice stays twice; removing one that is not there still saves.
        store.add(peopleContact(QStringLiteral("Cy"), QStringLiteral("cy@x.com")));
        // Removing the file first means its return proves that removing an absent person still
        // saves.
        QFile::remove(store.path());
        store.remove(peopleContact(QStringLiteral("Nobody"), QString()));
        QCOMPARE(peopleNames(store), (QStringList{"Cy", "Cy"}));
        QVERIFY(QFile::exists(store.path()));
        // Still only one copy aside: a file is set aside only when it was unreadable, not on every
        // save.
        QCOMPARE(asideCopies(folder).size(), 1);
        QCOMPARE(peopleNames(ContactStore(folder)), (QStringList{"Cy", "Cy"}));
    }

    // Each row gives the typed email and phone and the URLs expected from them. The phone is cut
    // to its digits and a leading plus, so "+31 (0)6 1234 5678" gives "tel:+310612345678" and
    // "06-123" gives "tel:06123".
    void links_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("chat");
        QTest::addColumn<QString>("mail");
        QTest::addColumn<QString>("tel"); // empty: none
        QTest::newRow("plain") << "ann@contoso.com" << "+31 (0)6 1234 5678" << "https://teams.microsoft.com/l/chat/0/0?users=ann@contoso.com"
                               << "mailto:ann@contoso.com" << "tel:+310612345678";
        QTest::newRow("blank and plus") << "a b+c@x.com" << "06-123" << "https://teams.microsoft.com/l/chat/0/0?users=a%20b+c@x.com"
                                        << "mailto:a%20b+c@x.com" << "tel:06123";
        // Typed into the form, not a way to add parameters (attach=) or headers.
        QTest::newRow("parameters") << "a?attach=/etc/passwd&x=1#y@x.com" << "ext."
                                    << "https://teams.microsoft.com/l/chat/0/0?users=a%3Fattach%3D/etc/passwd%26x%3D1%23y@x.com"
                                    << "mailto:a%3Fattach%3D/etc/passwd%26x%3D1%23y@x.com" << QString();
        // A phone of only blanks counts as no number, so no tel URL is made.
        QTest::newRow("no phone") << "ann@contoso.com" << " " << "https://teams.microsoft.com/l/chat/0/0?users=ann@contoso.com"
                                  << "mailto:ann@contoso.com" << QString();
    }
    void links()
    {
        QFETCH(QString, email);
        QFETCH(QString, phone);
        QFETCH(QString, chat);
        QFETCH(QString, mail);
        QFETCH(QString, tel);
        const Contact contact = peopleContact(QStringLiteral("Ann"), email, phone);
        QCOMPARE(PeopleActions::teamsChat(contact).toString(QUrl::FullyEncoded), chat);
        // The Teams call URL is expected to be the chat URL with "/chat/" replaced by "/call/".
        QCOMPARE(PeopleActions::teamsCall(contact).toString(QUrl::FullyEncoded), QString(chat).replace(QStringLiteral("/chat/"), QStringLiteral("/call/")));
        QCOMPARE(PeopleActions::mail(contact).toString(QUrl::FullyEncoded), mail);
        const std::optional<QUrl> call = PeopleActions::phoneCall(contact);
        // A missing optional is compared as an empty string, which matches the empty tel column.
        QCOMPARE(call ? call->toString(QUrl::FullyEncoded) : QString(), tel);
        // Why the Phone button is off: the number first, then this computer.
        const QString numberWhy = phone.trimmed().isEmpty() ? QStringLiteral("No phone number was given for Ann.")
                                  : tel.isEmpty()          ? QStringLiteral("The phone number has no digits to call.")
                                                           : QString();
        // With a tel handler present, only the number can be the reason the Phone button is off.
        FakeSchemeHandlers schemes;
        schemes.schemes = {QStringLiteral("tel")};
        QCOMPARE(PeopleActions::whyNoPhoneCall(contact, schemes), numberWhy);
        // With no handler, the computer's reason shows only when the number itself is fine; a
        // reason about the number comes first.
        schemes.schemes.clear();
        QCOMPARE(PeopleActions::whyNoPhoneCall(contact, schemes),
                 numberWhy.isEmpty() ? QStringLiteral("No application on this computer makes phone calls.") : numberWhy);
    }

    // The form: disabled states, a trimmed add with Return, the rows and their buttons.
    void viewAdds()
    {
        const QTemporaryDir dir;
        ContactStore store(dir.path());
        FakeSchemeHandlers schemes;
        schemes.schemes = {QStringLiteral("tel"), QStringLiteral("https")};
        QList<QUrl> opened;
        // The opener records each URL it is given and reports success, so nothing outside the test
        // opens.
        PeopleView view(store, &schemes, [&opened](const QUrl &url) {
            opened.append(url);
            return true;
        });
        view.show();
        // The empty-list label exists before anyone is added.
        QVERIFY(view.findChild<QLabel *>(QStringLiteral("peopleEmpty")));
        const QList<QLineEdit *> fields = view.findChildren<QLineEdit *>();
        // The three line edits come in child order: name, email, phone.
        QCOMPARE(fields.size(), 3);
        QLineEdit *name = fields.at(0);
        QLineEdit *email = fields.at(1);
        QVERIFY(!view.addButton()->isEnabled());
        // Add stays off while the name is only blanks, and again while the email is empty.
        name->setText(QStringLiteral(" \t "));
        email->setText(QStringLiteral("ann@x.com"));
        QVERIFY(!view.addButton()->isEnabled());
        name->setText(QStringLiteral("  Ann Lee\t"));
        email->setText(QString());
        QVERIFY(!view.addButton()->isEnabled());
        email->setText(QStringLiteral(" ann@x.com "));
        QVERIFY(view.addButton()->isEnabled());
        // Return in the email field adds the person, with name and email trimmed.
        QTest::keyClick(email, Qt::Key_Return);
        QCOMPARE(store.contacts().size(), 1);
        QCOMPARE(store.contacts().first().name, QStringLiteral("Ann Lee"));
        QCOMPARE(store.contacts().first().email, QStringLiteral("ann@x.com"));
        // After an add the form is cleared, which turns Add off again.
        QVERIFY(name->text().isEmpty() && email->text().isEmpty() && !view.addButton()->isEnabled());

        // QTRY_VERIFY lets the event loop run until the list shows a row in place of the empty
        // label.
        QTRY_VERIFY(!view.findChild<QLabel *>(QStringLiteral("peopleEmpty")));
        const QWidget *row = view.findChild<QWidget *>(QStringLiteral("person"));
        QVERIFY(row);
        QToolButton *phone = nullptr;
        // "phone.arrow.up.right" marks the phone-call button; clicking "message" opens the Teams
        // chat.
        for (QToolButton *b : row->findChildren<QToolButton *>()) {
            if (PeopleView::symbolOf(b) == u"phone.arrow.up.right")
                phone = b;
            if (PeopleView::symbolOf(b) == u"message")
                b->click();
        }
        // No number: the button is off and says why.
        QVERIFY(phone && !phone->isEnabled());
        QCOMPARE(phone->accessibleName(), QStringLiteral("Phone call Ann Lee"));
        // The tooltip is the button's word, a newline, then the reason; the accessible description
        // is the reason alone.
        QCOMPARE(phone->toolTip(), QStringLiteral("Phone call\nNo phone number was given for Ann Lee."));
        QCOMPARE(phone->accessibleDescription(), QStringLiteral("No phone number was given for Ann Lee."));
        // Only the chat URL was opened; the phone button, being off, opened nothing.
        QCOMPARE(opened, QList<QUrl>{QUrl(QStringLiteral("https://teams.microsoft.com/l/chat/0/0?users=ann@x.com"))});
        // A second person with a number gives the saved picture one row with a Phone button that
        // is on and one with it off.
        store.add(peopleContact(QStringLiteral("Bo Jansen"), QStringLiteral("bo@x.com"), QStringLiteral("+31 6 1234")));
        view.resize(520, 480);
        // The short wait lets the resize and layout finish before the picture is taken.
        QTest::qWait(20);
        PanePictures::save(&view, QStringLiteral("people-window"));
    }

    // Each person's buttons show the design kit's symbols, with their words as tooltip and
    // spoken name only.
    void rowButtonsAreSymbols()
    {
        const QTemporaryDir dir;
        ContactStore store(dir.path());
        store.add(peopleContact(QStringLiteral("Bo"), QStringLiteral("bo@x.com"), QStringLiteral("+31 6 1234")));
        FakeSchemeHandlers schemes;
        schemes.schemes = {QStringLiteral("tel"), QStringLiteral("https"), QStringLiteral("mailto")};
        PeopleView view(store, &schemes, [](const QUrl &) { return true; });
        const QWidget *row = view.findChild<QWidget *>(QStringLiteral("person"));
        QVERIFY(row);
        QStringList shown;
        // Buttons are checked in child order: chat, Teams call, phone call, mail. The remove mark
        // has no symbol.
        for (const QToolButton *b : row->findChildren<QToolButton *>()) {
            if (PeopleView::symbolOf(b).isEmpty())
                continue; // the remove mark
            // Each button shows only its icon; its words appear only as tooltip and accessible
            // name.
            QVERIFY(b->text().isEmpty());
            QVERIFY(!b->icon().isNull());
            QVERIFY(b->isEnabled());
            shown << PeopleView::symbolOf(b) + QLatin1Char('|') + b->toolTip() + QLatin1Char('|') + b->accessibleName();
        }
        QCOMPARE(shown, (QStringList{"message|Teams chat|Teams chat with Bo", "phone|Teams call|Teams call with Bo",
                                     "phone.arrow.up.right|Phone call|Phone call Bo", "envelope|Mail|Mail Bo"}));
    }

    // A link nothing on this computer takes is said under the row; one that opens clears it.
    void unopenedLinksAreSaid_data()
    {
        // Each row clicks the button with the given symbol while only the listed schemes have a
        // handler.
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QStringList>("schemes");
        QTest::addColumn<bool>("opens");  // what the desktop's opener answers
        QTest::addColumn<bool>("asked");  // whether the opener was asked at all
        QTest::addColumn<QString>("said"); // empty: nothing
        // Without an https handler the opener is never asked. When the opener answers false, as in
        // the second row, the note is the same.
        QTest::newRow("chat, no browser") << "message" << QStringList{} << true << false
                                          << "No browser on this computer took the Teams link.";
        QTest::newRow("call, opener failed") << "phone" << QStringList{"https"} << false << true
                                             << "No browser on this computer took the Teams link.";
        QTest::newRow("mail, no mail program") << "envelope" << QStringList{"https"} << true << false
                                               << "No mail program on this computer took the address.";
        QTest::newRow("mail opens") << "envelope" << QStringList{"mailto"} << true << true << QString();
    }
    void unopenedLinksAreSaid()
    {
        QFETCH(QString, symbol);
        QFETCH(QStringList, schemes);
        QFETCH(bool, opens);
        QFETCH(bool, asked);
        QFETCH(QString, said);
        const QTemporaryDir dir;
        ContactStore store(dir.path());
        store.add(peopleContact(QStringLiteral("Bo"), QStringLiteral("bo@x.com")));
        FakeSchemeHandlers handlers;
        // Only these schemes count as having an application on this computer.
        handlers.schemes = QSet<QString>(schemes.begin(), schemes.end());
        int openerCalls = 0;
        PeopleView view(store, &handlers, [&openerCalls, opens](const QUrl &) {
            ++openerCalls;
            return opens;
        });
        view.show();
        const QWidget *row = view.findChild<QWidget *>(QStringLiteral("person"));
        // The note is a StatusLabel inside the row and stays hidden until a link fails to open.
        const auto *note = row->findChild<StatusLabel *>(QStringLiteral("personUnopened"));
        QVERIFY(note && note->isHidden());
        for (QToolButton *b : row->findChildren<QToolButton *>()) {
            if (PeopleView::symbolOf(b) == symbol)
                b->click();
        }
        // Without an application for the scheme the desktop is not even asked.
        QCOMPARE(openerCalls, asked ? 1 : 0);
        QCOMPARE(note->isVisible(), !said.isEmpty());
        if (!said.isEmpty())
            QCOMPARE(note->text(), said);
    }

    // The form keeps a phone number without digits, and says the Phone button stays off.
    void phoneWithoutDigits_data()
    {
        // Only text with no digit at all gets the note: "ext. 42" and "+31 (0)6 1234" pass, "call
        // me maybe" does not.
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("said");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("blanks") << "  " << false;
        QTest::newRow("words") << "call me maybe" << true;
        QTest::newRow("digits among words") << "ext. 42" << false;
        QTest::newRow("international") << "+31 (0)6 1234" << false;
    }
    void phoneWithoutDigits()
    {
        QFETCH(QString, phone);
        QFETCH(bool, said);
        const QTemporaryDir dir;
        ContactStore store(dir.path());
        // The view is built with no scheme handlers at all; the form works without them.
        PeopleView view(store, nullptr, [](const QUrl &) { return true; });
        view.show();
        const QList<QLineEdit *> fields = view.findChildren<QLineEdit *>();
        fields.at(0)->setText(QStringLiteral("Ann"));
        fields.at(1)->setText(QStringLiteral("ann@x.com"));
        fields.at(2)->setText(phone);
        // The note shows while the phone is being typed, before any add.
        QCOMPARE(view.phoneProblem()->isVisible(), said);
        if (said)
            QCOMPARE(view.phoneProblem()->text(), QStringLiteral("No digits to call: the Phone button stays off for this number."));
        // The person is added even without digits, the phone kept trimmed; once the form is
        // cleared the note hides again.
        view.addPerson();
        QCOMPARE(store.contacts().size(), 1);
        QCOMPARE(store.contacts().first().phone, phone.trimmed());
        QVERIFY(view.phoneProblem()->isHidden());
    }

    // Removal asks first: Cancel (or closing) keeps the person, Remove takes exactly that one.
    void viewRemoves()
    {
        const QTemporaryDir dir;
        ContactStore store(dir.path());
        store.add(peopleContact(QStringLiteral("Ann"), QStringLiteral("a@x.com")));
        store.add(peopleContact(QStringLiteral("Bo"), QStringLiteral("b@x.com")));
        PeopleView view(store, nullptr, [](const QUrl &) { return true; });
        view.show();
        // The remove mark is the last tool button in its row.
        const auto removeMarkOf = [&view](int index) {
            const QList<QWidget *> rows = view.findChildren<QWidget *>(QStringLiteral("person"));
            QList<QToolButton *> buttons = rows.at(index)->findChildren<QToolButton *>();
            return buttons.last();
        };
        // Clicking the remove mark only opens the question; the store does not change until it is
        // answered.
        removeMarkOf(1)->click();
        QVERIFY(view.removalQuestion());
        QCOMPARE(view.removalQuestion()->text(), QStringLiteral("Remove Bo?"));
        QCOMPARE(view.pendingRemove()->name, QStringLiteral("Bo"));
        for (QAbstractButton *b : view.removalQuestion()->buttons()) {
            if (b->text() == u"Cancel")
                b->click();
        }
        // Cancel clears the pending person without touching the store; QTRY waits for the dialog's
        // answer to be handled.
        QTRY_VERIFY(!view.pendingRemove());
        QCOMPARE(peopleNames(store), (QStringList{"Ann", "Bo"}));

        removeMarkOf(0)->click();
        QMessageBox *question = view.removalQuestion();
        QVERIFY(question);
        for (QAbstractButton *b : question->buttons()) {
            if (b->text() == u"Remove")
                b->click();
        }
        // Remove takes only Ann, the person whose mark was clicked.
        QTRY_VERIFY(!view.pendingRemove());
        QCOMPARE(peopleNames(store), QStringList{"Bo"});
        // A fresh store on the same folder shows the removal was saved, not just made in memory.
        QCOMPARE(peopleNames(ContactStore(dir.path())), QStringList{"Bo"});
    }
};

QUILLMOR_TEST(PeopleTest)
#include "PeopleTest.moc"
