// Which back end an engine object listens with, from its settings.
#ifndef VOKT_REFERENCE_BACK_END_CHOICE_H
#define VOKT_REFERENCE_BACK_END_CHOICE_H

#include <memory>
#include <string>

#include <vokt/reference/back_end.h>
#include <vokt/reference/settings.h>

namespace vokt::reference {

// Whether the model setting names a PocketSphinx model rather than a neural
// one (see back_end_choice.cpp).
bool namesPocketSphinxModel(const std::string& model);

// A new back end for `settings`, its model not loaded yet (that is the first
// call's work, so that a missing model fails that call with its error
// information rather than the engine's creation).
std::unique_ptr<BackEnd> makeBackEnd(const Settings& settings);

}  // namespace vokt::reference

#endif
