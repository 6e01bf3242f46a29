#pragma once

namespace vantorel {

// Seconds on a monotonic clock since an arbitrary origin; the frame clock, the camera and notices
// measure wall time with it.
double uptime();

} // namespace vantorel
