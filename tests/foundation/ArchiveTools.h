#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Checks archives the way the rest of the world reads them: the standard command-line
// tools, and zlib's own inflater.
namespace ArchiveTools {

struct Run {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs an installed tool (C locale, UTC) in `workDir`; empty when it is not installed.
std::optional<Run> run(const QString &program, const QStringList &arguments, const QString &workDir = {});

// Raw DEFLATE or a gzip member back to bytes; empty when the stream is not valid or
// not complete.
std::optional<QByteArray> inflateRaw(const QByteArray &deflated);
std::optional<QByteArray> gunzip(const QByteArray &member);

} // namespace ArchiveTools
