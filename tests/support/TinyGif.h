#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>

// The smallest GIF the decoders read: a logical screen with a two-colour table, then one
// frame at `frame` whose data is a single white pixel. A screen side of 0 is written as 0.
namespace TinyGif {

inline QByteArray make(QSize screen, QRect frame = QRect(0, 0, 1, 1), const QByteArray &beforeFrame = {})
{
    QByteArray gif("GIF89a");
    const auto u16 = [&gif](int v) {
        gif += char(v & 0xff);
        gif += char((v >> 8) & 0xff);
    };
    u16(screen.width());
    u16(screen.height());
    gif += QByteArray("\x80\x00\x00" "\x00\x00\x00" "\xff\xff\xff", 9); // flags, background, aspect, table
    gif += beforeFrame;
    gif += char(0x2c);
    u16(frame.x());
    u16(frame.y());
    u16(frame.width());
    u16(frame.height());
    gif += char(0);
    gif += QByteArray("\x02\x02\x4c\x01\x00\x3b", 6); // code size 2, one block, trailer
    return gif;
}

} // namespace TinyGif
