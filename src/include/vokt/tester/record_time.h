// The recording time, in seconds, from its command-line text: leading white
// space skipped, then the longest leading decimal number (sign, digits with an
// optional point and fraction, an exponent introduced by e, E, d or D); the
// rest is ignored. No number gives 0, hexadecimal and the words for infinity
// and NaN are no numbers, and a value beyond a double's range is an infinity
// of its sign.
#ifndef VOKT_RECORD_TIME_H
#define VOKT_RECORD_TIME_H

#include <string_view>

namespace vokt {

double parseRecordTime(std::string_view text);

}  // namespace vokt

#endif
