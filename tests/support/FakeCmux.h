#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// The cmux tool's stand-in (tests/support/fake-cmux) with a journal and answers of its own:
// rules match the arguments joined by spaces ("list-windows", "workspace list *").
class FakeCmux
{
public:
    FakeCmux();

    // The script's path.
    QString path() const;
    // Answers calls matching `glob` with `action` ("print", "fail", "hang", "grandchild"),
    // printing `output` where the action prints.
    void answer(const QString &glob, const QString &action, const QByteArray &output = {});
    // Each call: "CMUX_QUIET=<value> <arguments>".
    QStringList calls() const;
    void forgetCalls();

private:
    QTemporaryDir m_state;
    int m_outputs = 0;
};
