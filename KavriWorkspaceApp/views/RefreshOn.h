#pragma once

#include <QObject>

#include <functional>
#include <initializer_list>

// Calls `refresh` whenever one of `sender`'s `changes` fires, while `context` lives: how a
// binding keeps a view's state in step with the members it shows.
template<typename Sender>
void refreshOn(Sender &sender, QObject *context, std::initializer_list<void (Sender::*)()> changes,
               const std::function<void()> &refresh)
{
    for (const auto change : changes)
        QObject::connect(&sender, change, context, refresh);
}
