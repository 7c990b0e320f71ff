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

// What tells Qt where windows go: the environment, or a "-platform" option.
struct Display {
    QString display;        // DISPLAY
    QString waylandDisplay; // WAYLAND_DISPLAY
    QString platform;       // QT_QPA_PLATFORM
    static Display fromEnvironment();
};
// Without any of them Qt can only abort. Instead: one line that the program needs a graphical
// session and which variables are unset, status 1; or, when the line ends in "--render-weather"
// (which would start the program), that its folder is missing, status 2. Nothing when windows
// can be shown.
Answer withoutDisplay(const QStringList &arguments, const Display &display);
// Reads argv, writes the answer's texts; the exit status when the process ends here.
std::optional<int> answerBeforeStart(int argc, char *argv[]);
// withoutDisplay() for argv and the environment, its texts written.
std::optional<int> answerWithoutDisplay(int argc, char *argv[]);

} // namespace CommandLine
