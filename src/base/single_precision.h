// Storing into a single-precision place, with the overflow that the run reports as error 6.
#pragma once

namespace vestralo {

/// The value rounded to single precision; raises 6 when it does not fit.
float ToSingle(double value);

}  // namespace vestralo
