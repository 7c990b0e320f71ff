#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small iCalendar fixtures: events, calendar files and vdir folders (as vdirsyncer keeps
// them) written into a test's folder.
namespace IcsFixtures {

// One VEVENT. `start` and `end` are iCalendar values with their parameters, e.g.
// "DTSTART:20260314T100000Z" is written from start = ":20260314T100000Z"; an empty `end`
// leaves DTEND out, an empty `title` SUMMARY. `extra` lines go in as they are.
QByteArray event(const QString &uid, const QString &title, const QString &start, const QString &end = {},
                 const QStringList &extra = {});
// A VCALENDAR around `body` (events and time zones), with `header` lines after VERSION.
QByteArray calendar(const QByteArray &body, const QStringList &header = {});
// A vdir folder `account`/`name` below `root` with a "displayname" and, when given, a
// "color" file; the path of the folder.
QString vdir(const QString &root, const QString &account, const QString &name, const QString &displayName,
             const QString &color = {});

} // namespace IcsFixtures
