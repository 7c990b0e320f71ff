// One AIS stream message as the haven feed's stream takes it: JSON text, then the ship
// record it holds.
#include "FuzzTarget.h"

#include "feeds/haven/HavenAIS.h"

#include <QJsonDocument>
#include <QJsonObject>

QUILLMOR_FUZZ_TARGET(ais)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isObject())
        (void)HavenAIS::parse(document.object());
}
