#include "window/WindowOpener.h"

namespace {
QPointer<WindowOpener> &inForce()
{
    static QPointer<WindowOpener> opener;
    return opener;
}
} // namespace

WindowOpener::WindowOpener(QObject *parent)
    : QObject(parent)
    , m_previous(inForce())
{
    inForce() = this;
}

WindowOpener::~WindowOpener()
{
    if (inForce() == this)
        inForce() = m_previous;
}

WindowOpener *WindowOpener::current()
{
    return inForce();
}

void WindowOpener::setOpenAction(Window window, std::function<void()> action)
{
    m_actions.at(std::size_t(window)) = std::move(action);
}

bool WindowOpener::hasOpenAction(Window window) const
{
    return bool(m_actions.at(std::size_t(window)));
}

bool WindowOpener::open(Window window)
{
    WindowOpener *opener = current();
    if (!opener || !opener->hasOpenAction(window))
        return false;
    // A copy: the action may replace itself (a new main window fills the hooks again).
    const std::function<void()> action = opener->m_actions.at(std::size_t(window));
    action();
    return true;
}
