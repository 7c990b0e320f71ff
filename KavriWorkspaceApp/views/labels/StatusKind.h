#pragma once

#include "design/DesignKit.h"

#include <QList>
#include <QString>

// The one vocabulary of states: the same kind always has the same symbol, colour and
// spoken word wherever it appears.
enum class StatusKind {
    ok,
    attention,
    failed,
    info,
    update,
};

struct StatusKindLook {
    QString symbol;
    DesignKit::ColorRole color;
    double tagTintOpacity;
    QString spokenWord;
};

namespace StatusKinds {
QList<StatusKind> all();
StatusKindLook look(StatusKind kind);
// What assistive technology reads for a line of this kind: "Needs attention: <text>".
QString spokenLabel(StatusKind kind, const QString &text);
} // namespace StatusKinds
