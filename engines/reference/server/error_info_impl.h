// The template part of error_info.h.
#ifndef VOKT_REFERENCE_ERROR_INFO_IMPL_H
#define VOKT_REFERENCE_ERROR_INFO_IMPL_H

#include <exception>
#include <new>

namespace vokt::reference {

template <typename Operation>
HRESULT guarded(Operation&& operation) noexcept {
    try {
        try {
            // A success leaves no stale error behind for the caller to find.
            SetErrorInfo(0, nullptr);
            operation();
            return S_OK;
        } catch (const EngineError& error) {
            return fail(hresultFor(error.kind()), error.what());
        } catch (const std::bad_alloc&) {
            return fail(E_OUTOFMEMORY, "the engine ran out of memory; close other programs or use shorter audio");
        } catch (const std::exception& error) {
            return fail(E_UNEXPECTED, std::string("internal error in the reference engine: ") + error.what());
        } catch (...) {
            return fail(E_UNEXPECTED, "internal error in the reference engine");
        }
    } catch (...) {
        // Reporting failed too (no memory for the description).
        return E_OUTOFMEMORY;
    }
}

}  // namespace vokt::reference

#endif
