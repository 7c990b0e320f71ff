#include "foundation/TextFiles.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>

namespace TextFiles {

std::optional<QByteArray> readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QString> strictUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> readUtf8(const QString &path)
{
    const auto bytes = readAll(path);
    return bytes ? strictUtf8(*bytes) : std::nullopt;
}

QByteArray readUpTo(QIODevice &device, qint64 maxSize)
{
    constexpr qint64 step = 64 * 1024;
    QByteArray bytes;
    while (bytes.size() < maxSize) {
        const QByteArray chunk = device.read(std::min(step, maxSize - bytes.size()));
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    return bytes;
}

} // namespace TextFiles
