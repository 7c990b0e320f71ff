#include "window/PeopleWindow.h"

#include "people/ContactStore.h"
#include "people/pages/PeopleView.h"
#include "window/MainWindow.h"
#include "window/SingleWindow.h"
#include "window/WindowOpener.h"

#include <QVBoxLayout>

namespace {
std::function<ContactStore &()> &peopleContacts()
{
    static std::function<ContactStore &()> contacts;
    return contacts;
}
} // namespace

PeopleWindow::PeopleWindow(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("people"));
    setWindowTitle(QStringLiteral("People"));
    setAttribute(Qt::WA_DeleteOnClose);
    ContactStore &store = peopleContacts() ? peopleContacts()() : *new ContactStore(QString(), this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new PeopleView(store, nullptr, {}, this));
    resize(defaultSize);
}

void PeopleWindow::setContacts(std::function<ContactStore &()> contacts)
{
    peopleContacts() = std::move(contacts);
}

void PeopleWindow::open()
{
    if (WindowOpener::open(WindowOpener::Window::people))
        return;
    MainWindow::bringForward();
}

void PeopleWindow::showWindow()
{
    SingleWindow<PeopleWindow>::bringForward([] { return new PeopleWindow; });
}

PeopleWindow *PeopleWindow::instance()
{
    return SingleWindow<PeopleWindow>::instance();
}
