#pragma once

#include "simulation/MaterialLab.hpp"

#include <QDialog>
#include <functional>
#include <vector>

class QVBoxLayout;

namespace vantorel {

// How one product came about: each component's stations, work, earlier passes and laser marks. A
// window-modal sheet over the console; it shows the product as it was given and never follows the
// laboratory. Its one button runs `close`.
class BuildRecord : public QDialog {
public:
  BuildRecord(const MaterialProduct& product, std::function<void()> close, QWidget* parent = nullptr);

  // The marks line of a component; empty when it carries no marks.
  static QString marksLine(const MaterialPiece& piece);
  // "N prior fabrication pass(es)".
  static QString passesLine(int64_t reworkCount);

private:
  QWidget* component(const MaterialPiece& piece, QWidget* parent);
  QWidget* operations(const std::vector<MaterialOperation>& history, QWidget* parent);

  MaterialProduct product;
  std::function<void()> closeAction;
};

} // namespace vantorel
