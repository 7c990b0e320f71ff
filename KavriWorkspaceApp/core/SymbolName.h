#pragma once

#include <QString>

#include <cstddef>

// Symbol names in code are written as  u"checkmark.circle.fill"_symbol  so the resolve test
// can find every name the application uses and check that each one has an icon.
inline QString operator""_symbol(const char16_t *text, std::size_t size)
{
    return QString(reinterpret_cast<const QChar *>(text), qsizetype(size));
}
