// What stops a fetch, as the operator needs to hear it: the kind picks the
// exit status, the message says what failed and why.
#ifndef VOKT_MODEL_FETCH_ERROR_H
#define VOKT_MODEL_FETCH_ERROR_H

#include <stdexcept>
#include <string>

namespace vokt::reference::hub {

enum class Failure {
    Usage,         // an option or variable that makes no sense
    NotInCache,    // offline, and the cache lacks the revision
    NotOnHub,      // 401, 403, 404, or a model without the files the engine needs
    Network,       // the connection, the time, or an answer we cannot read
    Verification,  // the bytes are not the ones the hub lists
    LocalFiles,    // the cache's folder or disk
};

class FetchError : public std::runtime_error {
public:
    FetchError(Failure failure, const std::string& message) : std::runtime_error(message), failure_(failure) {}
    Failure failure() const noexcept { return failure_; }

private:
    Failure failure_;
};

int exitStatusOf(Failure failure);

// errno as text, for messages about files.
std::string systemErrorText(int error);

}  // namespace vokt::reference::hub

#endif
