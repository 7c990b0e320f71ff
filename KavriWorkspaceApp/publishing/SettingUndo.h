#pragma once

#include "core/AppSettings.h"

#include <QPointer>
#include <QString>
#include <QUndoCommand>
#include <QUndoStack>

#include <functional>
#include <memory>

// One undo step of a setting whose change has already been made: undo and redo each swap
// the setting's value with the one the step holds, so they alternate for as long as the
// stack keeps the step. The stack's first redo (when the step is pushed) does nothing.
class SettingSwapCommand : public QUndoCommand
{
public:
    SettingSwapCommand(const QString &actionName, std::function<void()> swap)
        : QUndoCommand(actionName)
        , m_swap(std::move(swap))
    {
    }
    void undo() override { m_swap(); }
    void redo() override
    {
        if (m_pushed)
            m_swap();
        m_pushed = true;
    }

private:
    std::function<void()> m_swap;
    bool m_pushed = false;
};

// Registers the undo of one setting (read through `read`, written through `write`, which
// saves the settings) on `undo`: undo writes `old` back, redo the value it replaced. Without
// a stack nothing is registered.
template<typename Value, typename Setter>
void registerUndo(QUndoStack *undo, AppSettings *settings, Value (AppSettings::*read)() const, Setter write, Value old,
                  const QString &actionName)
{
    if (!undo || !settings)
        return;
    QPointer<AppSettings> held(settings);
    auto other = std::make_shared<Value>(std::move(old));
    undo->push(new SettingSwapCommand(actionName, [held, read, write, other] {
        if (!held)
            return;
        Value current = (held.data()->*read)();
        (held.data()->*write)(*other);
        *other = std::move(current);
    }));
}
