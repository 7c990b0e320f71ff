#pragma once

#include <QObject>

#include <utility>

// How the model and its areas store a published member: the new value is stored and
// announced only when it differs, so observers hear of real changes alone.
namespace Published {

// Returns whether the value changed.
template<typename Owner, typename T, typename V>
bool assign(Owner *owner, T &member, V &&value, void (Owner::*changed)())
{
    if (member == value)
        return false;
    member = std::forward<V>(value);
    Q_EMIT (owner->*changed)();
    return true;
}

} // namespace Published
