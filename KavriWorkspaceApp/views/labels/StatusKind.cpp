#include "views/labels/StatusKind.h"

#include "design/SymbolIcons.h"

using DesignKit::ColorRole;

namespace StatusKinds {

QList<StatusKind> all()
{
    return {StatusKind::ok, StatusKind::attention, StatusKind::failed, StatusKind::info, StatusKind::update};
}

StatusKindLook look(StatusKind kind)
{
    switch (kind) {
    case StatusKind::ok:
        return {u"checkmark.circle.fill"_symbol, ColorRole::green, 0.18, QStringLiteral("OK")};
    case StatusKind::attention:
        return {u"exclamationmark.triangle.fill"_symbol, ColorRole::orange, 0.18, QStringLiteral("Needs attention")};
    case StatusKind::failed:
        return {u"xmark.octagon.fill"_symbol, ColorRole::red, 0.18, QStringLiteral("Failed")};
    case StatusKind::info:
        return {u"info.circle"_symbol, ColorRole::secondaryLabel, 0.12, QStringLiteral("Note")};
    case StatusKind::update:
        return {u"arrow.down.circle.fill"_symbol, ColorRole::accent, 0.18, QStringLiteral("Update available")};
    }
    return look(StatusKind::info);
}

QString spokenLabel(StatusKind kind, const QString &text)
{
    return look(kind).spokenWord + QStringLiteral(": ") + text;
}

} // namespace StatusKinds
