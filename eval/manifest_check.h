// The look at the whole manifest that a run takes before its first item, so
// that a fault anywhere in it stops the run while nothing has been touched.
#ifndef VOKT_EVAL_MANIFEST_CHECK_H
#define VOKT_EVAL_MANIFEST_CHECK_H

#include <cstdint>
#include <stdexcept>
#include <string>

#include "eval_error.h"
#include "options.h"
#include "results_file.h"

namespace vokt::eval {

// Results to go on with that are not of this manifest's items.
class ResultsMismatch : public EvalError {
public:
    explicit ResultsMismatch(const std::string& message);
};

// Reads the manifest at `path` through: raises an EvalError for a manifest
// that cannot be run (what a ManifestError says: a malformed line, or a
// Recog item whose expected sentence its candidate list does not hold).
// Then, for a run that goes on with the results an earlier one left in
// `results`, raises a ResultsMismatch naming the first result, in the
// file's order, that is not of an item of this manifest and shard with the
// same operation, audio, text and expected. Returns the number of items
// left for this run to make.
std::uint64_t checkManifest(const std::string& path, const Shard& shard, const ResultsFile& results);

}  // namespace vokt::eval

#endif
