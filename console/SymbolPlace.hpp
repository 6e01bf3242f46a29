#pragma once

#include <QColor>
#include <QLayoutItem>
#include <string>

class QLayout;
class QPainter;
class QWidget;

namespace vantorel {

// A symbol that only decorates a control or a caption: a place in one of its owner's layouts, as big as
// a label showing the symbol would be, that the owner draws the symbol into as part of its own face.
// Assistive technology reads every child widget as an element of its own, so a decoration shown by a
// label would be read out by its symbol name; drawn so, only the owner is read.
class SymbolPlace : public QLayoutItem {
public:
  // A square of `side` pixels, placed in the space its layout gives it by `alignment` (centred by
  // default), as a widget's is.
  SymbolPlace(QWidget& owner, std::string symbol, const QColor& color, int side,
              Qt::Alignment alignment = {});

  // Hidden, it takes no room, as a hidden widget takes none.
  void setShown(bool shown);
  bool isShown() const { return shown; }
  const std::string& symbol() const { return name; }

  // Draws every shown symbol placed in `owner`'s layouts, nested ones too; the owner calls it while it
  // paints itself.
  static void paintAll(QPainter& painter, const QWidget& owner);

  QSize sizeHint() const override;
  QSize minimumSize() const override { return sizeHint(); }
  QSize maximumSize() const override { return sizeHint(); }
  Qt::Orientations expandingDirections() const override { return {}; }
  bool isEmpty() const override { return !shown; }
  void setGeometry(const QRect& rect) override;
  QRect geometry() const override { return area; }
  // Spaced from its neighbours as the label it stands for.
  QSizePolicy::ControlTypes controlTypes() const override { return QSizePolicy::Label; }

private:
  static void paintIn(QPainter& painter, const QLayout& layout);

  QWidget& owner;
  std::string name;
  QColor color;
  int side;
  bool shown = true;
  QRect area;
};

} // namespace vantorel
