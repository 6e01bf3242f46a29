#pragma once

#include <QLabel>

namespace vantorel {

// A section's caption in the optical console: upper case, small, tracked monospaced type, secondary.
class SectionCaption : public QLabel {
  Q_OBJECT
public:
  explicit SectionCaption(const QString& text, QWidget* parent = nullptr);

  void setCaption(const QString& text);
};

} // namespace vantorel
