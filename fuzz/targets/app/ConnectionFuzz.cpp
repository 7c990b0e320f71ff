// The connection page's readers: ping and traceroute output, and a router's answer (the
// ASUS form repaired into JSON first).
#include "FuzzTarget.h"

#include "feeds/connection/Connection.h"

QUILLMOR_FUZZ_TARGET(connection)
{
    const QString text = QString::fromUtf8(bytes);
    (void)Connection::ping(text);
    (void)Connection::ispHop(Connection::traceroute(text));
    (void)Connection::router(Connection::asusJSON(bytes));
}
