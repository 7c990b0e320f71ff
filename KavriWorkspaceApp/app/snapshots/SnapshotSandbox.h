#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

// The throw-away home the screenshot mode runs its second process in: a scrubbed copy of the
// user's state under "<out>/.home", and the environment that keeps that process inside it
// (its own XDG folders, no session bus, secrets in files, no display). The user's own folders
// are only read.
namespace SnapshotSandbox {
inline const QString homeName = QStringLiteral(".home");
// The application's folder inside a home.
inline const QString appFolder = QStringLiteral(".local/share/KavriWorkspaceMac");
inline const QString runtimeFolder = QStringLiteral(".runtime");
inline const QString placeholder = QStringLiteral("placeholder-abcde");

// The child's environment: `parent`'s with HOME and every per-user XDG folder inside `home`,
// XDG_DATA_DIRS and XDG_CONFIG_DIRS without entries under `realHome`, a session bus address
// that leads nowhere, secrets in files, the offscreen platform and QUILLMOR_SNAPSHOT_HOME.
// Pure.
QProcessEnvironment childEnvironment(const QProcessEnvironment &parent, const QString &home, const QString &realHome);

// The user's settings with every non-empty text under a secret-sounding key replaced and
// the place fixed to Amsterdam. Pure.
QJsonObject scrubbedSettings(QJsonObject settings);
// The bars file reduced to what pairing needs (serial, name, address, pin); none when it
// is not an object with a "diveVezs" list of objects. Pure.
std::optional<QJsonObject> reducedBars(const QJsonObject &bars);
// Three made-up people for the people window.
QJsonArray demoContacts();

struct Sources {
    QString appFolder;      // the user's application folder, read only
    QSettings *defaults;    // the user's defaults: only the vendor host overrides are taken
};
// Removes "<out>/.home" (a link or file there is removed itself, never followed), then
// builds it afresh from `sources`. Every file problem leaves that file out. Returns the home.
QString prepare(const QString &out, const Sources &sources);
} // namespace SnapshotSandbox
