#pragma once

#include "console/ButtonBody.hpp"
#include "console/ConsoleButtonStyle.hpp"
#include "console/PanelAction.hpp"

#include <QAbstractButton>
#include <string>
#include <variant>

namespace vantorel {

// A push button drawn by one of the consoles' button styles: an optional symbol and the button's text on
// a rounded plate of fixed height, as wide as the label needs. It takes no keyboard focus, so Space and
// the flight keys stay with the 3-D view; its accessible name is its text unless one is set.
class StyledButton : public QAbstractButton {
  Q_OBJECT
public:
  explicit StyledButton(QWidget* parent = nullptr);
  StyledButton(ConsoleButtonStyle style, const QString& text, std::string symbol = {},
               QWidget* parent = nullptr);
  StyledButton(PanelAction style, const QString& text, std::string symbol = {}, QWidget* parent = nullptr);

  void setButtonStyle(ConsoleButtonStyle style);
  void setButtonStyle(PanelAction style);
  // A system symbol name drawn before the text; empty for none.
  void setSymbol(std::string symbol);
  const std::string& symbol() const { return symbolName; }
  // The frame the symbol is centred in; by default a square that follows the label's font.
  void setSymbolFrame(QSize frame);
  void setLabelSpacing(int spacing);

  ButtonBody body() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QSize symbolSize(const ButtonBody& body) const;
  void restyle();

  std::variant<ConsoleButtonStyle, PanelAction> look;
  std::string symbolName;
  QSize symbolFrame;
  int labelSpacing = 6;
};

} // namespace vantorel
