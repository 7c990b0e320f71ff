#include "people/pages/PeopleView.h"

#include "design/DesignKit.h"
#include "design/SymbolIcons.h"
#include "people/ContactStore.h"
#include "people/PeopleActions.h"
#include "platform/SchemeHandlers.h"
#include "views/Confirmation.h"
#include "views/FormSection.h"
#include "views/ScrollingForm.h"
#include "views/labels/FieldProblem.h"
#include "views/labels/Footnote.h"
#include "views/rows/RemoveMark.h"

#include <QDesktopServices>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr const char *kPersonSymbolProperty = "quillmorSymbol";
} // namespace

PeopleView::PeopleView(ContactStore &store, const SchemeHandlers *handlers, Opener opener, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_handlers(handlers ? *handlers : SchemeHandlers::system())
    , m_opener(opener ? std::move(opener) : Opener(&QDesktopServices::openUrl))
{
    setMinimumSize(440, 360);
    QVBoxLayout *column = ScrollingForm::install(this);
    QWidget *body = column->parentWidget();

    auto *people = new FormSection(QStringLiteral("People"), body);
    auto *rows = new QWidget(people);
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    people->addRow(rows);
    people->setFooter(QStringLiteral("Kept only on this computer."));
    column->addWidget(people);

    auto *adding = new FormSection(QStringLiteral("Add a person"), body);
    auto *form = new QFormLayout;
    m_name = new QLineEdit(adding);
    m_name->setPlaceholderText(QStringLiteral("Anna de Vries"));
    m_email = new QLineEdit(adding);
    m_email->setPlaceholderText(QStringLiteral("anna@example.com"));
    m_phone = new QLineEdit(adding);
    m_phone->setPlaceholderText(QStringLiteral("Optional, for calls"));
    form->addRow(QStringLiteral("Name"), m_name);
    form->addRow(QStringLiteral("Email"), m_email);
    form->addRow(QStringLiteral("Phone"), m_phone);
    adding->addRow(form);
    // The number is kept as typed; the line says why the Phone button will stay off.
    m_phoneProblem = new FieldProblem(
        [](const QString &typed) {
            Contact typedPhone;
            typedPhone.phone = typed;
            return typed.trimmed().isEmpty() || PeopleActions::phoneCall(typedPhone)
                       ? QString()
                       : QStringLiteral("No digits to call: the Phone button stays off for this number.");
        },
        StatusKind::attention, adding);
    m_phoneProblem->setObjectName(QStringLiteral("phoneProblem"));
    adding->addRow(m_phoneProblem);
    m_phoneProblem->follow(m_phone);
    m_add = new QPushButton(QStringLiteral("Add Person"), adding);
    m_add->setDefault(true);
    m_add->setEnabled(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_add);
    adding->addRow(buttons);
    adding->setFooter(QStringLiteral("A name and an email address are needed."));
    column->addWidget(adding);
    column->addStretch();

    const auto edited = [this] {
        m_draft.name = m_name->text();
        m_draft.email = m_email->text();
        m_draft.phone = m_phone->text();
        m_add->setEnabled(m_draft.canAdd());
    };
    for (QLineEdit *field : {m_name, m_email, m_phone}) {
        connect(field, &QLineEdit::textChanged, this, edited);
        connect(field, &QLineEdit::returnPressed, this, &PeopleView::addPerson);
    }
    connect(m_add, &QPushButton::clicked, this, &PeopleView::addPerson);
    connect(&m_store, &ContactStore::contactsChanged, this, &PeopleView::rebuildRows);
    rebuildRows();
}

void PeopleView::addPerson()
{
    const std::optional<Contact> contact = m_draft.take();
    if (!contact)
        return;
    m_store.add(*contact);
    for (QLineEdit *field : {m_name, m_email, m_phone})
        field->clear();
}

void PeopleView::rebuildRows()
{
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (m_store.contacts().isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("Nobody yet. Add a colleague below."));
        empty->setObjectName(QStringLiteral("peopleEmpty"));
        empty->setForegroundRole(QPalette::PlaceholderText);
        m_rows->addWidget(empty);
        return;
    }
    for (const Contact &contact : m_store.contacts())
        m_rows->addWidget(rowOf(contact));
}

QWidget *PeopleView::rowOf(const Contact &contact)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("person"));
    auto *stack = new QVBoxLayout(row);
    stack->setContentsMargins(0, 2, 0, 2);
    stack->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->setSpacing(4);
    stack->addLayout(line);
    auto *label = new QLabel(contact.name + QLatin1Char('\n') + contact.email, row);
    label->setTextFormat(Qt::PlainText);
    line->addWidget(label, 1);
    // Said under the buttons when nothing on this computer took a link.
    auto *unopened = new StatusLabel(QString(), StatusKind::failed, row);
    unopened->setObjectName(QStringLiteral("personUnopened"));
    unopened->setVisible(false);
    stack->addWidget(unopened);

    for (const PersonButton &spec : personButtons(contact)) {
        auto *b = new QToolButton(row);
        b->setAutoRaise(true);
        b->setToolButtonStyle(Qt::ToolButtonIconOnly);
        b->setIcon(SymbolIcons::icon(spec.symbol));
        b->setProperty(kPersonSymbolProperty, spec.symbol);
        b->setToolTip(DesignKit::toolTip(spec.blocked.isEmpty() ? spec.help : spec.help + QLatin1Char('\n') + spec.blocked));
        b->setAccessibleName(spec.accessible);
        b->setAccessibleDescription(spec.blocked);
        b->setEnabled(spec.blocked.isEmpty() && spec.url.has_value());
        if (spec.url) {
            connect(b, &QToolButton::clicked, this, [this, unopened, link = *spec.url, unanswered = spec.unanswered] {
                // Starting the desktop's opener says nothing of whether anything takes the
                // link: without an application for its scheme it would vanish unseen.
                const bool opened = m_handlers.handles(link.scheme()) && m_opener(link);
                unopened->setText(unanswered);
                unopened->setVisible(!opened);
            });
        }
        line->addWidget(b);
    }
    line->addWidget(new RemoveMark(contact.name, [this, contact] { askRemoval(contact); }, row));
    return row;
}

QList<PeopleView::PersonButton> PeopleView::personButtons(const Contact &contact) const
{
    return {
        {u"message"_symbol, QStringLiteral("Teams chat"), QStringLiteral("Teams chat with ") + contact.name,
         PeopleActions::teamsChat(contact), {}, QStringLiteral("No browser on this computer took the Teams link.")},
        {u"phone"_symbol, QStringLiteral("Teams call"), QStringLiteral("Teams call with ") + contact.name,
         PeopleActions::teamsCall(contact), {}, QStringLiteral("No browser on this computer took the Teams link.")},
        {u"phone.arrow.up.right"_symbol, QStringLiteral("Phone call"), QStringLiteral("Phone call ") + contact.name,
         PeopleActions::phoneCall(contact), PeopleActions::whyNoPhoneCall(contact, m_handlers),
         QStringLiteral("No application on this computer took the call.")},
        {u"envelope"_symbol, QStringLiteral("Mail"), QStringLiteral("Mail ") + contact.name, PeopleActions::mail(contact), {},
         QStringLiteral("No mail program on this computer took the address.")},
    };
}

QString PeopleView::symbolOf(const QToolButton *button)
{
    return button->property(kPersonSymbolProperty).toString();
}

void PeopleView::askRemoval(const Contact &contact)
{
    m_pendingRemove = contact;
    const QString name = contact.name.isEmpty() ? QStringLiteral("this person") : contact.name;
    m_question = Confirmation::ask(this,
                                   {QStringLiteral("Remove ") + name + QLatin1Char('?'),
                                    QStringLiteral("The contact is deleted from this computer."), QStringLiteral("Remove")},
                                   [this] {
                                       if (m_pendingRemove)
                                           m_store.remove(*m_pendingRemove);
                                   });
    // Any way the question closes, nothing is pending any more.
    connect(m_question, &QMessageBox::finished, this, [this] { m_pendingRemove.reset(); });
}
