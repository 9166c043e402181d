/*
 * Joins COM, then creates the engine: apartment_ is constructed before the body runs
 * tryCreateEngine.
 */
#include <vokt/engine/engine_scope.h>

#include <utility>

namespace vokt {

EngineScope::EngineScope(const std::string& progId) {
    EngineCreation creation = tryCreateEngine(progId);
    engine_ = std::move(creation.engine);
    failure_ = std::move(creation.failure);
}

// A repeated call finds a null engine and an apartment already left, and does nothing.
void EngineScope::close() noexcept {
    engine_.reset();
    apartment_.leave();
}

}  // namespace vokt
