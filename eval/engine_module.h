// Which module (shared library or DLL) serves an engine object: the one
// whose image holds the object's table of methods. That is the code that
// answers the calls, whatever the registry said when the object was made,
// so the report names it from the running worker rather than from a second
// lookup that could have changed since.
#ifndef VOKT_EVAL_ENGINE_MODULE_H
#define VOKT_EVAL_ENGINE_MODULE_H

#include <string>

namespace vokt::eval {

// The full path of the module that holds `object`'s method table, in UTF-8;
// empty when the loader cannot say.
std::string engineModulePath(const void* object);

}  // namespace vokt::eval

#endif
