/*
 * Rethrows a captured exception to learn its type, then maps it to an action and a prefixed text,
 * with a catch-all for types it does not know.
 */
#include "core/ErrorPolicy.h"

#include "platform/Errors.h"

namespace yarvo {

ErrorReport classifyError(std::exception_ptr e) {
    const QString prefix = QStringLiteral("ERROR : ");
    try {
        // The pointer must not be null: rethrowing a null one is undefined behaviour.
        std::rethrow_exception(e);
    } catch (const YarvoError &err) {
        switch (err.kind()) {
        case ErrorKind::DialPhonebook: return {ErrorAction::Ignore, prefix + err.message()};
        case ErrorKind::ConnectionReset: return {ErrorAction::DisconnectThenShow, prefix + err.message()};
        case ErrorKind::General: break;
        }
        return {ErrorAction::Show, prefix + err.message()};
    } catch (const std::exception &err) {
        return {ErrorAction::Show, prefix + QString::fromLocal8Bit(err.what())};
    } catch (...) {
        return {ErrorAction::Show, prefix + QStringLiteral("Error desconocido")};
    }
}

}  // namespace yarvo
