#pragma once

#include <QString>

namespace vantorel {

// A fraction as a whole percentage, computed in single precision with halves away from zero: 0.005 → "1%",
// -0.25 → "-25%". A value that is not finite or whose percentage does not fit 64 bits reads "—%".
QString percent(float fraction);

} // namespace vantorel
