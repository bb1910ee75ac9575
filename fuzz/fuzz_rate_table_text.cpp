// Rate-table text (the plain text of ".dat", ".tab" and ".COS" files): the
// parser, the grids filled from it, the save checks over those grids, and the
// ".dat" byte shift both ways.
#include "FuzzSupport.h"
#include "ratetables/RateTableText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo::ratetables;
    const QByteArray text = yarvo::fuzz::bytes(data, size);
    SectionTexts sections;
    (void)leer_tablas(text, sections);
    TableSet set;
    fillGrids(set, sections);
    SectionTexts rebuilt;
    (void)buildTableText(set, rebuilt, "/x/01022024.inc");
    (void)fromDat(text);
    (void)toDat(text);
    SectionTexts shifted;
    (void)leer_tablas(fromDat(text), shifted);
    return 0;
}
