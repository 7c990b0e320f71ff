#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's options, read before anything needs a display: "--help" and "--version"
// answer and end the process, an option nobody knows ends it with one line and status 2,
// and everything else starts the program. Qt's own options (-platform, -style, -session, …)
// pass through to the application object.
namespace CommandLine {

// What the command line asks for before the program starts.
struct Answer {
    std::optional<int> exitStatus; // none: start the program
    QString out;                   // for standard output
    QString err;                   // for standard error
    friend bool operator==(const Answer &, const Answer &) = default;
};

// `arguments` as given, the program's path first.
Answer read(const QStringList &arguments);
// Reads argv, writes the answer's texts; the exit status when the process ends here.
std::optional<int> answerBeforeStart(int argc, char *argv[]);

} // namespace CommandLine
