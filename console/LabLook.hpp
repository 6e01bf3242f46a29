#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

namespace vantorel::look {

// The laboratory console's colours, type, symbols and button, in one place for all its pages.
QColor page();
QColor panel();
QColor tint();
QColor ink();
QColor grey();
QColor edge();
QColor orange();
QColor cobalt();

// The system font at `pixels` (points are logical pixels), its monospaced design, and the title face.
QFont system(qreal pixels, QFont::Weight weight = QFont::Normal);
QFont mono(qreal pixels, QFont::Weight weight = QFont::Normal);
QFont title(qreal pixels);

// A system symbol by the name the console uses, drawn at `pixels` in `color`.
QIcon symbol(const QString& name, const QColor& color, int pixels = 12);

// The laboratory's logo, drawn to the size it is given.
QWidget* workcellLogo(QWidget* parent = nullptr);

// A fraction as a whole percent.
QString percent(float fraction);

// The laboratory's button: a label (symbol, text or both) on a rounded plate, 28 pt tall.
class PanelButton : public QAbstractButton {
  Q_OBJECT
public:
  PanelButton(QColor color, bool filled, const QString& text, const QString& symbolName,
              QWidget* parent = nullptr);

  void setColor(const QColor& color);
  void setSymbol(const QString& symbolName);
  void setSymbolFrameWidth(int width); // a fixed frame for a symbol shown alone
  QColor color() const { return tone; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QColor tone;
  bool filled;
  QString symbolName;
  int symbolFrame = 0;
};

} // namespace vantorel::look
