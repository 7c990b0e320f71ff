// The traffic page's readers of `ss -tinpH` output.
#include "FuzzTarget.h"

#include "feeds/traffic/Traffic.h"

QUILLMOR_FUZZ_TARGET(traffic)
{
    const QString text = QString::fromUtf8(bytes);
    (void)Traffic::parse(text);
    (void)Traffic::parseSs(text, [](qint64 pid) { return std::optional<QString>(QString::number(pid)); });
}
