#include "protocol/AttachedModule.h"

#include "foundation/WordCase.h"

#include <QHashFunctions>

namespace {
struct KnownType {
    const char *code;
    const char *text;
};
// Compared exactly, in this order.
constexpr KnownType kKnownTypes[] = {
    {"VIVO_CUBE", "DezeRude"},
    {"SENSE_CUBE", "RuvuzIvod"},
    {"KNOB_KEY", "DaziRov"},
    {"DOT_KEY", "RozEzu"},
    {"PC_BOOT", "PC-Boot"},
    {"PC_BOOT_CARD", "PC-Boot"},
    {"EXT_SCREEN", "DiveVez screen"},
    {"GATEWAY", "Gateway"},
    {"COMPUTER_INFO", "Computer"},
    {"ACTION", "Action"},
    {"AUDIO_PLAYER", "Audio"},
};
} // namespace

bool AttachedModule::isDezeRude() const
{
    return type == QLatin1String("VIVO_CUBE");
}

std::optional<AttachedModule> AttachedModule::firstDezeRude(const QList<AttachedModule> &modules)
{
    for (const AttachedModule &module : modules) {
        if (module.isDezeRude())
            return module;
    }
    return std::nullopt;
}

QString AttachedModule::displayName() const
{
    if (!name.isEmpty())
        return name;
    if (!serial.isEmpty())
        return serial;
    return deviceId;
}

QString AttachedModule::prettyType() const
{
    for (const KnownType &known : kKnownTypes) {
        if (type == QLatin1String(known.code))
            return QString::fromUtf8(known.text);
    }
    return WordCase::capitalised(type).replace(QLatin1Char('_'), QLatin1Char(' '));
}

size_t qHash(const AttachedModule &module, size_t seed) noexcept
{
    return qHashMulti(seed, module.deviceId, module.name, module.type, module.online, module.serial,
                      module.upSeconds.has_value(), module.upSeconds.value_or(0));
}
