#pragma once

#include <QIcon>

namespace vantorel {

// The program's icon: the desktop icon theme's "vantorel" where the theme has it, else the picture built
// into the program, so that the window has its icon where no icon theme is installed.
QIcon programIcon();

} // namespace vantorel
