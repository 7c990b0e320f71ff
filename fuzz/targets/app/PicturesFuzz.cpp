// Outside pictures through the paths that decode them with their size caps: a cube
// picture from a file, an app icon, a map tile.
#include "FuzzTarget.h"
#include "FuzzEnvironment.h"

#include "appicons/IconFetcher.h"
#include "cube/CubeArea.h"
#include "views/PlaceMapTiles.h"

#include <QBuffer>

QUILLMOR_FUZZ_TARGET(pictures)
{
    (void)CubeArea::pictureRGBA(fuzz::scratchFile(QStringLiteral("picture"), bytes), 32);
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (buffer.open(QIODevice::ReadOnly))
        (void)IconFetcher::decode(&buffer);
    (void)PlaceMapTiles::decode(bytes);
}
