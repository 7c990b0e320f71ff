// The album art a player points at (any local peer on the bus may name any file or address):
// decoded within its limits, then made into the music page's square JPEG.
#include "FuzzTarget.h"

#include "feeds/music/MusicFeed.h"
#include "platform/AppleMusic.h"

QUILLMOR_FUZZ_TARGET(artwork)
{
    const AppleMusic::ArtworkRead read = AppleMusic::decodeArtwork(bytes);
    if (read.image)
        (void)MusicFeed::jpeg(*read.image, MusicFeed::artSide);
}
