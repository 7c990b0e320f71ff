#pragma once

#include <QProcess>
#include <QStringList>

// The system tools' way to pack files: `tar cf - <names> | gzip -6` in `folder`, output
// thrown away. The yardstick the cube package benchmarks measure themselves against.
inline void packWithTarGzip(const QString &folder, const QStringList &names)
{
    QProcess tar;
    QProcess gzip;
    tar.setWorkingDirectory(folder);
    tar.setStandardOutputProcess(&gzip);
    gzip.setStandardOutputFile(QProcess::nullDevice());
    tar.start(QStringLiteral("tar"), QStringList{QStringLiteral("cf"), QStringLiteral("-")} + names);
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-6")});
    tar.waitForFinished(-1);
    gzip.closeWriteChannel();
    gzip.waitForFinished(-1);
}
