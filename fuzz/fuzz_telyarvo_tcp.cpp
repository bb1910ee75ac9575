// Telyarvo.TCP, the scrambled client settings file of a client folder (it
// arrives from the server in the client's package): every setting read.
#include "FuzzSupport.h"
#include "core/ClientSettings.h"
#include "platform/Errors.h"

// Stores the input as the Telyarvo.TCP of folder LOC01, then asks GetClientSetting for one key
// after another and hands each value to the decimal and integer parsers. The write has to come
// first: it puts the file in place, and through root() it also sets the session's working folder,
// while the getter is given no path.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    fuzz::inputFile("work/LOC01/Telyarvo.TCP", data, size);
    static const char *const keys[] = {"password",
                                       "inicio *.daw",
                                       "ultimo *.daw",
                                       "dias sin telesupervision",
                                       "dia que se fuerza telesupervision",
                                       "dia bloqueo equipo",
                                       "cantidad lineas bloqueadas",
                                       "numero ultimo resumen",
                                       "numero ultimo registro *.trf",
                                       "M_intDecimal",
                                       "Saldo",
                                       "UpGrade",
                                       "Synchronize",
                                       "Saldo_actual",
                                       "Cantidad_Reintento",
                                       "Tiempo_Reintento"};
    for (const char *key : keys) {
        QString value;
        // The try sits inside the loop, so a YarvoError drops only the remaining calls for this
        // key and the next key is still read.
        try {
            (void)GetClientSetting(QString::fromLatin1(key), 1, value);
            (void)DecimalToScaled(value, 3);
            (void)ParseInteger(value);
            (void)ParseInt64(value);
        } catch (const YarvoError &) {
        }
    }
    return 0;
}
