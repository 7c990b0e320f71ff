/*
 * Capitalises each word: the first character after white space, or at the start, is upper-cased,
 * later ones lower-cased, and white space is copied unchanged.
 */
#include "foundation/WordCase.h"

namespace WordCase {

QString capitalised(const QString &text)
{
    QString out;
    out.reserve(text.size());
    bool wordStart = true;
    for (qsizetype i = 0; i < text.size();) {
        // A high surrogate with a unit after it is taken as a pair, so a character beyond the BMP
        // is cased whole.
        const qsizetype width = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, width);
        i += width;
        if (piece.at(0).isSpace()) {
            out += piece;
            wordStart = true;
            continue;
        }
        out += wordStart ? piece.toUpper() : piece.toLower();
        wordStart = false;
    }
    return out;
}

} // namespace WordCase
