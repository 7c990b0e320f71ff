// A collection export as the import reads it: the bytes as a text table (".csv", ".txt"),
// as a worksheet and as shared strings (the same bytes serve both, so one input can hold
// "si" and "row" elements), each table made into bottles; and as a typed Whisky ID.
#include "FuzzTarget.h"

#include "feeds/cask/CaskImport.h"
#include "feeds/cask/SheetRows.h"
#include "feeds/cask/WhiskyStats.h"

#include <QStringDecoder>

namespace {
// As the import ends: bottles, or a failure the pane words.
void caskImportBottles(const CaskImport::Table &table)
{
    try {
        (void)CaskImport::bottles(table);
    } catch (const CaskImport::Failure &failure) {
        (void)failure.description();
    }
}
} // namespace

QUILLMOR_FUZZ_TARGET(caskimport)
{
    // A text table that is no UTF-8 is refused before it is split.
    QStringDecoder decoder(QStringConverter::Utf8);
    const QString text = decoder(bytes);
    if (!decoder.hasError())
        caskImportBottles(CaskImport::csvRows(text));
    caskImportBottles(SheetRows::read(bytes, SheetRows::sharedStrings(bytes)));
    (void)CaskImport::sheetTarget(text, text);
    (void)WhiskyStats::whiskyID(text);
}
