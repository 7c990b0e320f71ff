#pragma once

#include <QString>
#include <QStringList>

#include <functional>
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
    QString sessionType;    // XDG_SESSION_TYPE: "wayland" has Qt try Wayland before X
    static Display fromEnvironment();
};
// Without any of them Qt can only abort. Instead: one line that the program needs a graphical
// session and which variables are unset, status 1; or, when the line ends in "--render-weather"
// (which would start the program), that its folder is missing, status 2. Nothing when windows
// can be shown.
Answer withoutDisplay(const QStringList &arguments, const Display &display);
// Whether the X server that a DISPLAY value names accepts a connection.
using XServerAnswers = std::function<bool(const QString &display)>;
// A DISPLAY left over from another session (a remote shell) names an X server that does not
// answer, and Qt aborts there too. When Qt would try that server alone (no Wayland, no platform
// but xcb named) and it does not answer: one line that names the display, status 1. `answers`
// is asked only then. Nothing otherwise.
Answer withUnansweredDisplay(const QStringList &arguments, const Display &display, const XServerAnswers &answers);
// Reads argv, writes the answer's texts; the exit status when the process ends here.
std::optional<int> answerBeforeStart(int argc, char *argv[]);
// withoutDisplay(), then withUnansweredDisplay() for argv and the environment, the texts written.
std::optional<int> answerWithoutDisplay(int argc, char *argv[]);

} // namespace CommandLine
