// A failure that ends an invocation of vokt-eval: the message as the user
// reads it (without the program's name) and the exit status it ends with,
// one of EvalExit (evaluation.h). runEvaluation is where it is caught.
#ifndef VOKT_EVAL_EVAL_ERROR_H
#define VOKT_EVAL_EVAL_ERROR_H

#include <stdexcept>
#include <string>

namespace vokt::eval {

class EvalError : public std::runtime_error {
public:
    EvalError(int exitStatus, const std::string& message) : std::runtime_error(message), exitStatus_(exitStatus) {}
    int exitStatus() const noexcept { return exitStatus_; }

private:
    int exitStatus_;
};

}  // namespace vokt::eval

#endif
