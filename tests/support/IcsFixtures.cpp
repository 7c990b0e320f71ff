#include "support/IcsFixtures.h"

#include "support/TestEnvironment.h"

#include <QDir>

namespace IcsFixtures {

QByteArray event(const QString &uid, const QString &title, const QString &start, const QString &end, const QStringList &extra)
{
    QStringList lines{QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:") + uid, QStringLiteral("DTSTAMP:20260101T000000Z"),
                      QStringLiteral("DTSTART") + start};
    if (!end.isEmpty())
        lines << QStringLiteral("DTEND") + end;
    if (!title.isEmpty())
        lines << QStringLiteral("SUMMARY:") + title;
    lines << extra << QStringLiteral("END:VEVENT");
    return lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
}

QByteArray calendar(const QByteArray &body, const QStringList &header)
{
    QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Quillmor tests//EN\r\n";
    for (const QString &line : header)
        text += line.toUtf8() + "\r\n";
    return text + body + "END:VCALENDAR\r\n";
}

QString vdir(const QString &root, const QString &account, const QString &name, const QString &displayName, const QString &color)
{
    const QString folder = QDir(root).filePath(account + QLatin1Char('/') + name);
    Fixture::write(folder, QStringLiteral("displayname"), displayName.toUtf8() + "\n");
    if (!color.isEmpty())
        Fixture::write(folder, QStringLiteral("color"), color.toUtf8() + "\n");
    return folder;
}

} // namespace IcsFixtures
