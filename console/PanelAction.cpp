/*
 * Turns a PanelAction into a drawn body: filled shows a white label on its colour, passed through
 * faded with 0.72 while pressed; unfilled shows its colour on the panel, tint when pressed, with
 * an edge border.
 */
#include "console/PanelAction.hpp"

#include "console/ConsoleColor.hpp"
#include "console/ConsoleFont.hpp"
#include "console/Porcelain.hpp"

namespace vantorel {

ButtonBody PanelAction::makeBody(bool pressed) const {
  ButtonBody body;
  body.font = ConsoleFont::system(12, QFont::Medium);
  body.foreground = filled ? QColor(Qt::white) : color;
  if (filled)
    body.fill = faded(color, pressed ? 0.72 : 1.0);
  else
    body.fill = pressed ? Porcelain::tint() : Porcelain::panel();
  body.border = filled ? QColor(Qt::transparent) : Porcelain::edge();
  body.padding = 9;
  body.height = 28;
  body.cornerRadius = 4;
  return body;
}

} // namespace vantorel
