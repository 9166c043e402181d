/*
 * Finds a response header by its exact lower-case name, as the map holds it.
 */
#include "http_transport.h"

namespace vokt::reference::hub {

std::string HttpResponse::header(const std::string& lowerCaseName) const {
    const auto it = headers.find(lowerCaseName);
    return it == headers.end() ? std::string() : it->second;
}

}  // namespace vokt::reference::hub
