#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cmath>
#include <utility>

// Google's encoded polyline of (lat, lon) points at five decimals, written the way the
// algorithm's own description does it, for fixtures and benchmarks of the route readers.
namespace EncodedPolyline {

inline QByteArray value(qint64 v)
{
    qint64 zigzag = v < 0 ? ~(v << 1) : (v << 1);
    QByteArray out;
    while (zigzag >= 0x20) {
        out.append(char((0x20 | (zigzag & 0x1f)) + 63));
        zigzag >>= 5;
    }
    out.append(char(zigzag + 63));
    return out;
}

inline QString encode(const QList<std::pair<double, double>> &points)
{
    QByteArray out;
    qint64 lat = 0;
    qint64 lon = 0;
    for (const auto &[la, lo] : points) {
        const qint64 a = std::llround(la * 1e5);
        const qint64 o = std::llround(lo * 1e5);
        out += value(a - lat) + value(o - lon);
        lat = a;
        lon = o;
    }
    return QString::fromLatin1(out);
}

} // namespace EncodedPolyline
