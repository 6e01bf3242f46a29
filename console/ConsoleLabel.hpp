#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>

namespace vantorel {

// Sets the colour a widget draws its text in.
inline void setTextColour(QWidget* widget, const QColor& colour) {
  QPalette colours = widget->palette();
  colours.setColor(QPalette::WindowText, colour);
  colours.setColor(QPalette::Text, colour);
  colours.setColor(QPalette::ButtonText, colour);
  widget->setPalette(colours);
}

// A line of console text in one font and colour.
inline QLabel* consoleLabel(const QString& text, const QFont& font, const QColor& colour,
                            QWidget* parent = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  setTextColour(label, colour);
  return label;
}

// Replaces a label's text only when it differs, so a refresh that changes nothing lays out nothing.
inline void setLabelText(QLabel* label, const QString& text) {
  if (label->text() != text) label->setText(text);
}

} // namespace vantorel
