/*
 * Keeps a temporary state folder named in FAKE_CMUX_STATE; answer() writes each output to its own
 * file under out/ and appends the line "glob<TAB>action name" to answers, while calls() reads the
 * calls journal there, one entry per line.
 */
#include "support/FakeCmux.h"

#include "support/TreePaths.h"

#include <QDir>
#include <QFile>

FakeCmux::FakeCmux()
{
    QDir(m_state.path()).mkpath(QStringLiteral("out"));
    // Set for the whole process, so child processes started later inherit it.
    qputenv("FAKE_CMUX_STATE", QFile::encodeName(m_state.path()));
}

QString FakeCmux::path() const
{
    return TreePaths::source(QStringLiteral("tests/support/fake-cmux"));
}

void FakeCmux::answer(const QString &glob, const QString &action, const QByteArray &output)
{
    // The counter gives the names o1, o2 and so on, so no output overwrites another.
    const QString name = QStringLiteral("o%1").arg(++m_outputs);
    QFile out(m_state.path() + QStringLiteral("/out/") + name);
    out.open(QIODevice::WriteOnly);
    out.write(output);
    QFile answers(m_state.path() + QStringLiteral("/answers"));
    answers.open(QIODevice::Append);
    answers.write((glob + QLatin1Char('\t') + action + QLatin1Char(' ') + name + QLatin1Char('\n')).toUtf8());
}

QStringList FakeCmux::calls() const
{
    QFile journal(m_state.path() + QStringLiteral("/calls"));
    if (!journal.open(QIODevice::ReadOnly))
        return {};
    // A missing journal means no calls; empty lines are dropped.
    return QString::fromUtf8(journal.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void FakeCmux::forgetCalls()
{
    // Removes the journal only; the answers and outputs stay.
    QFile::remove(m_state.path() + QStringLiteral("/calls"));
}
