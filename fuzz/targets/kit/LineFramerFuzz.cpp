// The bar's byte stream cut into lines, in chunks whose sizes the input chooses: the first
// byte gives the chunk length. Every line the framer gives is whole, and what it gives plus
// what it keeps is the stream without its line ends.
#include "FuzzTarget.h"

#include "protocol/LineFramer.h"

#include <cstdlib>

QUILLMOR_FUZZ_TARGET(lineframer)
{
    if (bytes.isEmpty())
        return;
    const qsizetype step = 1 + quint8(bytes.front());
    const QByteArrayView stream = QByteArrayView(bytes).sliced(1);
    LineFramer framer;
    qsizetype kept = 0;
    for (qsizetype at = 0; at < stream.size(); at += step) {
        for (const QByteArray &line : framer.feed(stream.sliced(at, std::min(step, stream.size() - at)))) {
            if (line.isEmpty() || line.contains('\n') || line.contains('\r'))
                std::abort();
            kept += line.size();
        }
    }
    qsizetype expected = 0;
    for (char c : stream)
        expected += (c != '\n' && c != '\r') ? 1 : 0;
    // The unfinished rest still holds its carriage returns.
    const qsizetype rest = framer.buffered();
    if (kept > expected || kept + rest < expected)
        std::abort();
}
