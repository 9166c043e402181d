#include "back_end_choice.h"

#include <vokt/reference/pocketsphinx/pocketsphinx_back_end.h>

namespace vokt::reference {

std::unique_ptr<BackEnd> makeBackEnd(const Settings& settings) {
    // Every setting chooses PocketSphinx, the one back end so far; a setting
    // that asks for another is answered here.
    return std::make_unique<pocketsphinx::PocketSphinxBackEnd>(settings);
}

}  // namespace vokt::reference
