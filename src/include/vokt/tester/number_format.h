// Recording times and scores as the console shows them: printf's %g with six
// significant digits, except that an exponent always has at least three
// digits (1e+006) and the infinities and NaN are spelled inf, -inf and nan,
// whatever the C library would do.
#ifndef VOKT_NUMBER_FORMAT_H
#define VOKT_NUMBER_FORMAT_H

#include <string>

namespace vokt {

std::string formatNumber(double value);

}  // namespace vokt

#endif
