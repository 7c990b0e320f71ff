// A datagram on the discovery port, read as a bar's reply.
#include "FuzzTarget.h"

#include "protocol/Discovery.h"

QUILLMOR_FUZZ_TARGET(discovery)
{
    (void)Discovery::parse(bytes, QStringLiteral("192.168.1.20"));
}
