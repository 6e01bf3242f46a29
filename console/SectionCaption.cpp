#include "console/SectionCaption.hpp"

#include "console/ConsoleFont.hpp"
#include "console/Enamel.hpp"

#include <QPalette>

namespace vantorel {

SectionCaption::SectionCaption(const QString& text, QWidget* parent) : QLabel(parent) {
  setFont(ConsoleFont::monospaced(10, QFont::DemiBold, 1.55));
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, Enamel::secondary());
  setPalette(colours);
  setCaption(text);
}

// QString's case mapping is the locale-independent Unicode one, as a caption wants.
void SectionCaption::setCaption(const QString& text) {
  setText(text.toUpper());
}

} // namespace vantorel
