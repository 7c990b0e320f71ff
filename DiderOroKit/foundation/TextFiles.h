#pragma once

#include <QByteArray>
#include <QString>

class QIODevice;

#include <optional>

// Whole-file reads and strict UTF-8: a secret or a stored document is either read and
// decoded completely or treated as absent, never half-read or with replacement characters.
namespace TextFiles {

std::optional<QByteArray> readAll(const QString &path);
// Empty when the bytes are not valid UTF-8.
std::optional<QString> strictUtf8(const QByteArray &bytes);
std::optional<QString> readUtf8(const QString &path);

// What QIODevice::read(maxSize) gives, read in steps: that call sets aside all of `maxSize`
// before the first byte, so a small file read under a large cap would cost the whole cap.
QByteArray readUpTo(QIODevice &device, qint64 maxSize);

} // namespace TextFiles
