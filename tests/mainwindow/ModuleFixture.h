#pragma once

#include "protocol/AttachedModule.h"

#include <QList>
#include <QStringList>

// Modules as the bar lists them, written short: "VIVO_CUBE:cube-1" is an awake module of
// that type and serial, a trailing "-" marks one that sleeps.
namespace ModuleFixture {

inline AttachedModule module(const QString &spec)
{
    QString text = spec;
    const bool asleep = text.endsWith(QLatin1Char('-'));
    if (asleep)
        text.chop(1);
    const QStringList parts = text.split(QLatin1Char(':'));
    AttachedModule m;
    m.type = parts.value(0);
    m.serial = parts.value(1, m.type.toLower());
    m.deviceId = QStringLiteral("dev-") + m.serial;
    m.name = m.serial;
    m.online = !asleep;
    return m;
}

inline QList<AttachedModule> modules(const QStringList &specs)
{
    QList<AttachedModule> list;
    for (const QString &spec : specs)
        list << module(spec);
    return list;
}

} // namespace ModuleFixture
