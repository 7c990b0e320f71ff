#pragma once

#include "platform/SchemeHandlers.h"

#include <QSet>
#include <QString>

// Which URL schemes this computer opens, as a test says: those in `schemes`.
class FakeSchemeHandlers : public SchemeHandlers
{
public:
    QSet<QString> schemes;
    bool handles(const QString &scheme) const override { return schemes.contains(scheme); }
};
