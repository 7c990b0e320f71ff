#pragma once

#include "people/Contact.h"
#include "people/DraftContact.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class ContactStore;
class FieldProblem;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SchemeHandlers;

// The People window's content: every person with buttons for a Teams chat, a Teams call, a
// phone call, an e-mail and removal (asked first), and the form that adds a person.
class PeopleView : public QWidget
{
    Q_OBJECT
public:
    using Opener = std::function<bool(const QUrl &)>;

    // `handlers` says whether phones can be called (the desktop's when null); `opener` opens
    // the links (the desktop's when empty).
    explicit PeopleView(ContactStore &store, const SchemeHandlers *handlers = nullptr, Opener opener = {},
                        QWidget *parent = nullptr);

    DraftContact &draft() { return m_draft; }
    QPushButton *addButton() const { return m_add; }
    // The question of a pending removal; null while none is asked.
    QMessageBox *removalQuestion() const { return m_question; }
    const std::optional<Contact> &pendingRemove() const { return m_pendingRemove; }
    // The line under the Phone field; hidden while the number has a digit or is empty.
    FieldProblem *phoneProblem() const { return m_phoneProblem; }
    // The symbol a person's button shows.
    static QString symbolOf(const QToolButton *button);

    // Adds the person of the form, when it has a name and an address.
    void addPerson();

private:
    // One of a person's link buttons: a symbol, its words as tooltip and spoken name.
    struct PersonButton {
        QString symbol;
        QString help;
        QString accessible;
        std::optional<QUrl> url;
        QString blocked;    // why the button is off; empty while it is on
        QString unanswered; // said under the row when nothing took the link
    };
    QList<PersonButton> personButtons(const Contact &contact) const;
    void rebuildRows();
    void askRemoval(const Contact &contact);
    QWidget *rowOf(const Contact &contact);

    ContactStore &m_store;
    const SchemeHandlers &m_handlers;
    Opener m_opener;
    DraftContact m_draft;
    std::optional<Contact> m_pendingRemove;
    QPointer<QMessageBox> m_question;
    QVBoxLayout *m_rows = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_email = nullptr;
    QLineEdit *m_phone = nullptr;
    FieldProblem *m_phoneProblem = nullptr;
    QPushButton *m_add = nullptr;
};
