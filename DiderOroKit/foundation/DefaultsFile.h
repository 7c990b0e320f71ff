#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The application's user-defaults file (QSettings in its native INI form). Qt's reader
// takes almost anything and writes it back as escaped keys, so a file that is not what Qt
// writes is checked before the first QSettings opens it: copied aside next to itself and
// removed, so Quillmor starts from its defaults.
namespace DefaultsFile {

// Where QSettings keeps the defaults of `organization` and `application` for this user.
QString path(const QString &organization, const QString &application);

// UTF-8 text whose every line is empty, a comment, a [section] or a key=value line (a
// line ending in a backslash continues on the next one).
bool isReadable(const QByteArray &bytes);

struct SetAside {
    QString file;
    QString keptAs; // empty when no copy could be made (then the file is left alone)
};

// Checks the file; an unreadable one is copied to "<file>.unreadable-<stamp>" (owner
// only) and removed. None when the file is missing or fine.
std::optional<SetAside> setAsideIfUnreadable(const QString &file);

} // namespace DefaultsFile
