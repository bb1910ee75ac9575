// The equipment configuration image ("CONFIGURACION", received from a
// controller): normalised, shown on the pages, migrated and merged.
#include "FuzzSupport.h"
#include "clients/EquipmentConfigImage.h"
#include "console/equipment/EquipmentCodec.h"
#include "platform/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    using namespace yarvo::equipment;
    const QByteArray image = fuzz::bytes(data, size);
    // As the pages show a file: a damaged image is reported, not shown.
    const NormalisedImage n = normaliseImage(image, 7);
    if (!n.damaged) (void)decodeImage(n.image, clearedPages());
    (void)detectLayout(image);
    static const QByteArray prepared = normaliseImage({}, 7).image;
    for (ControllerId id : {ControllerId::Ktr730, ControllerId::Other}) {
        (void)checkByte(image, id);
        try {
            (void)mergeReceivedImage(prepared, image, id);
        } catch (const YarvoError &) {
        }
        try {
            const QByteArray merged = mergeReceivedImage(image, prepared, id);
            const NormalisedImage again = normaliseImage(merged, 7);
            if (!again.damaged) (void)decodeImage(again.image, clearedPages());
        } catch (const YarvoError &) {
        }
    }
    try {
        (void)migrateToCurrentLayout(image);
    } catch (const YarvoError &) {
    }
    return 0;
}
