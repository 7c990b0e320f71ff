// The haven page's stored places file, and a place search answer.
#include "FuzzTarget.h"
#include "FuzzEnvironment.h"

#include "feeds/haven/HavenPlace.h"
#include "feeds/haven/HavenPlaceSearch.h"

#include <QFile>
#include <QFileInfo>

QUILLMOR_FUZZ_TARGET(havenplaces)
{
    (void)HavenPlaceSearch::parse(bytes);
    const QString folder = fuzz::emptyScratchFolder();
    QFile file(HavenPlaces::path(folder));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes);
    file.close();
    (void)HavenPlaces::load(folder);
}
