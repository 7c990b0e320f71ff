#include "protocol/AttachedModule.h"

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

// Upper-case first letter and lower-case rest of every word; only white space separates
// words, so an underscore stays inside its word.
QString capitalisedWords(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, width);
        i += width;
        if (piece.at(0).isSpace()) {
            out += piece;
            wordStart = true;
            continue;
        }
        out += wordStart ? piece.toUpper() : piece.toLower();
        wordStart = false;
    }
    return out;
}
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
    return capitalisedWords(type).replace(QLatin1Char('_'), QLatin1Char(' '));
}

size_t qHash(const AttachedModule &module, size_t seed) noexcept
{
    return qHashMulti(seed, module.deviceId, module.name, module.type, module.online, module.serial,
                      module.upSeconds.has_value(), module.upSeconds.value_or(0));
}
