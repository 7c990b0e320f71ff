#pragma once

#include <QString>

// An installed package's version: its name and its code.
struct NamedVersion {
    QString name;
    qint64 code = 0;
    friend bool operator==(const NamedVersion &, const NamedVersion &) = default;
};
