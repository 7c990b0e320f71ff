#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The hidden file the private write (Store::writePrivate) writes before it renames it over
// its target: ".<target name>.<8 upper-case hexadecimal digits>.tmp" in the target's
// folder. A write removes its own, except when the process dies in the middle; what such
// a write left behind (perhaps a copy of a secret) is removed at the next start.
namespace PrivateTemporary {

// The temporary's name for a target of that name, with a fresh random tag.
QString nameFor(const QString &targetName);
// The target name `name` stands for; none when `name` is not a temporary's name.
std::optional<QString> targetOf(const QString &name);

// A running write touches its temporary within moments; one untouched this long belongs to
// no write any more. The margin keeps a second process that uses the same folders from
// removing the temporary of a write the first one is still making.
inline constexpr qint64 staleAfterSeconds = 5 * 60;

// A folder the private write writes into. A folder the program does not own alone gets a
// `targetName`: only temporaries of the target of exactly that name are ours (another
// program's file may well begin with our name).
struct Place {
    QString folder;
    QString targetName;
    bool subfolders = false; // also every folder below it (links are not followed)
};

// Shreds the temporaries in `place` that were last changed at least staleAfterSeconds
// before Timing::now(); returns their paths. Links with such a name go, their targets stay,
// hard links included (only a file with no other name is overwritten).
QStringList removeStale(const Place &place);

} // namespace PrivateTemporary
