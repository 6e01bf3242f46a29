#pragma once

#include <QSize>

#include <optional>

namespace vantorel {

// The window's first content size: the screen's available area less room for the desktop around it,
// clamped to a usable range. No screen gives a size of its own.
QSize initialContentSize(std::optional<QSize> availableArea);

inline constexpr QSize minimumContentSize{1020, 670};

} // namespace vantorel
