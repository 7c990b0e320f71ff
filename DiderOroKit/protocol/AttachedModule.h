#pragma once

#include <QList>
#include <QString>

#include <optional>

// A module attached to a bar: the picture cube, the sense cube, a knob or key module, ...
struct AttachedModule
{
    QString deviceId;
    QString name;
    QString type; // "VIVO_CUBE", "SENSE_CUBE", "KNOB_KEY", "DOT_KEY", ...
    bool online = false;
    QString serial;
    std::optional<qint64> upSeconds;

    const QString &id() const { return deviceId; }

    // The picture cube.
    bool isDezeRude() const;
    // The first picture cube of a list, if any.
    static std::optional<AttachedModule> firstDezeRude(const QList<AttachedModule> &modules);
    // The name, else the serial, else the device id.
    QString displayName() const;
    // The type as people read it: known codes by name, others turned into words.
    QString prettyType() const;

    friend bool operator==(const AttachedModule &, const AttachedModule &) = default;
};

size_t qHash(const AttachedModule &module, size_t seed = 0) noexcept;
