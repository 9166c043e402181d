/*
 * Puts double quotes around a text for messages, changing nothing inside it.
 */
#include <vokt/reference/operation_error.h>

namespace vokt::reference {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace vokt::reference
