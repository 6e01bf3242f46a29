/*
 * Builds a fixed-size sheet that lists how one product was assembled. The constructor lays out a
 * header with the product number, completion time and a Done button, then a scrolling column with
 * one block per component from component. A block names the material and piece, adds collapsible
 * tables for earlier passes when the piece was reworked, then the current table from operations
 * and the optional laser-mark line from marksLine. Everything is built once from the copied
 * product.
 */
#include "console/BuildRecord.hpp"

#include "console/ConsoleFont.hpp"
#include "console/ConsoleIcons.hpp"
#include "console/LabPieces.hpp"
#include "console/Percent.hpp"
#include "console/Porcelain.hpp"
#include "console/StyledButton.hpp"
#include "console/WorkcellLogo.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantorel {

namespace {

QString name(std::string_view text) {
  // Passing the length bounds the conversion to the view's bytes, since a string_view need not end
  // in a null.
  return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

QString seconds(int64_t tick) {
  // Ticks are divided by 120 to give seconds, so tick 300 prints as "2.50 s".
  return QString::asprintf("%.2f s", double(tick) / 120.0);
}

QLabel* cell(const QString& content, const QFont& font, const QColor& color, int width, QWidget* parent) {
  auto* label = lab::text(content, font, color, false, parent);
  // A table's header and its rows use the same fixed widths (58, 64 and 77 px), so right-aligned
  // values sit under their headings.
  label->setFixedWidth(width);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return label;
}

} // namespace

QString BuildRecord::passesLine(int64_t reworkCount) {
  // Only a count of exactly 1 drops the "es": 1 gives "1 prior fabrication pass", while 0 and 2
  // give "passes".
  return QStringLiteral("%1 prior fabrication pass%2").arg(reworkCount).arg(reworkCount == 1 ? "" : "es");
}

QString BuildRecord::marksLine(const MaterialPiece& piece) {
  if (piece.marks.empty()) return {};
  // When fewer marks are kept than markCount says were made, the prefix says so: 3 kept of 10
  // gives "Latest 3 of 10 marks".
  QString line = int64_t(piece.marks.size()) < piece.markCount
                     ? QStringLiteral("Latest %1 of %2 marks  ").arg(piece.marks.size()).arg(piece.markCount)
                     : QStringLiteral("Laser marks  ");
  QStringList codes;
  // Each code is upper-case hex padded to at least three digits, so 26 prints as 01A; a negative
  // mark becomes a sixteen-digit value through the unsigned cast.
  for (const int64_t mark : piece.marks)
    codes << QString::asprintf("%03llX", static_cast<unsigned long long>(mark));
  return line + codes.join(QStringLiteral(" · "));
}

BuildRecord::BuildRecord(const MaterialProduct& product, std::function<void()> close, QWidget* parent)
    : QDialog(parent), product(product), closeAction(std::move(close)) {
  // Window modality blocks input to the parent window while the sheet is open, leaving other
  // top-level windows usable.
  setWindowModality(Qt::WindowModal);
  setWindowTitle(QStringLiteral("Assembly #%1").arg(product.id));
  setFixedSize(510, 480);
  setAutoFillBackground(true);
  // The sheet uses its own palette instead of the console's, and the scrolling body reuses it so
  // both match.
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Porcelain::panel());
  palette.setColor(QPalette::WindowText, Porcelain::ink());
  palette.setColor(QPalette::Text, Porcelain::ink());
  palette.setColor(QPalette::Highlight, Porcelain::cobalt());
  setPalette(palette);
  setFont(ConsoleFont::system(12));

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QHBoxLayout();
  header->setContentsMargins(18, 18, 18, 18);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(4);
  titles->addWidget(lab::text(QStringLiteral("Assembly #%1").arg(product.id), ConsoleFont::title(23),
                              Porcelain::ink(), false, this));
  // The completion time uses the same tick-to-seconds division by 120 as the operation rows.
  titles->addWidget(
      lab::text(QString::asprintf("Completed at %.2f", double(product.finishedAt) / 120.0) + " s",
                ConsoleFont::monospaced(11), Porcelain::grey(), false, this));
  header->addLayout(titles);
  header->addStretch(1);
  auto* done = new StyledButton(PanelAction{Porcelain::ink(), false}, "Done", std::string(), this);
  connect(done, &QAbstractButton::clicked, this, [this] {
    // The button only runs the callback, so with an empty callback nothing happens and the sheet
    // stays open.
    if (closeAction) closeAction();
  });
  header->addWidget(done, 0, Qt::AlignTop);
  column->addLayout(header);
  column->addWidget(lab::hairline(this));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // A resizable body follows the viewport's width, and with the horizontal bar off, rows are
  // squeezed rather than scrolled sideways.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* body = new QWidget(scroll);
  body->setAutoFillBackground(true);
  body->setPalette(palette);
  auto* blocks = new QVBoxLayout(body);
  blocks->setContentsMargins(18, 18, 18, 18);
  blocks->setSpacing(18);
  for (const MaterialPiece& piece : product.components) blocks->addWidget(component(piece, body));
  // The trailing stretch keeps the blocks at the top when they are shorter than the viewport.
  blocks->addStretch(1);
  scroll->setWidget(body);
  column->addWidget(scroll, 1);
}

QWidget* BuildRecord::component(const MaterialPiece& piece, QWidget* parent) {
  auto* block = new QWidget(parent);
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(7);

  auto* head = new QHBoxLayout();
  // The range check guards the index into materialNames; an unknown kind shows an em dash.
  const bool known = piece.kind >= 0 && piece.kind < MaterialLab::materialCount;
  head->addWidget(
      lab::text(known ? name(MaterialLab::materialNames[std::size_t(piece.kind)]) : QStringLiteral("—"),
                ConsoleFont::system(15, QFont::DemiBold), Porcelain::ink(), false, block));
  head->addStretch(1);
  head->addWidget(lab::text(QStringLiteral("#%1").arg(piece.id), ConsoleFont::monospaced(12, QFont::Medium),
                            Porcelain::orange(), false, block));
  column->addLayout(head);

  // Everything up to the "Current assembly" heading appears only for reworked pieces, and the
  // number of toggles follows priorPasses, not reworkCount.
  if (piece.reworkCount >= 1) {
    column->addWidget(lab::text(passesLine(piece.reworkCount), ConsoleFont::system(11, QFont::Medium),
                                Porcelain::grey(), false, block));
    for (const MaterialPass& pass : piece.priorPasses) {
      auto* toggle = new QToolButton(block);
      toggle->setText(QStringLiteral("Earlier assembly #%1").arg(pass.productID));
      toggle->setAccessibleName(toggle->text());
      toggle->setFont(ConsoleFont::system(12));
      toggle->setCheckable(true);
      toggle->setChecked(false);
      // The disclosure chevron carries the tint; the label keeps the sheet's text colour.
      toggle->setIcon(ConsoleIcons::icon("chevron.right", Porcelain::cobalt()));
      toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      toggle->setAutoRaise(true);
      toggle->setFocusPolicy(Qt::NoFocus);
      toggle->setStyleSheet(
          QStringLiteral("QToolButton{color:%1;border:none;}").arg(Porcelain::ink().name()));
      // Each earlier table starts hidden and its toggle starts unchecked, so the two agree until
      // the first click.
      auto* earlier = operations(pass.history, block);
      earlier->setVisible(false);
      // The table is the connection's context, so the connection ends when the table is destroyed
      // with its block.
      connect(toggle, &QToolButton::toggled, earlier, [toggle, earlier](bool open) {
        toggle->setIcon(ConsoleIcons::icon(open ? "chevron.down" : "chevron.right", Porcelain::cobalt()));
        earlier->setVisible(open);
      });
      column->addWidget(toggle);
      column->addWidget(earlier);
    }
    column->addSpacing(2);
    column->addWidget(lab::text("Current assembly", ConsoleFont::system(12, QFont::DemiBold),
                                Porcelain::ink(), false, block));
  }
  column->addWidget(operations(piece.history, block));

  const QString marks = marksLine(piece);
  // marksLine returns empty for a piece without marks, which skips the line.
  if (!marks.isEmpty()) {
    auto* line = lab::text(marks, ConsoleFont::monospaced(10), Porcelain::cobalt(), true, block);
    // Mouse selection lets the codes be copied.
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(line);
  }
  column->addWidget(lab::hairline(block));
  return block;
}

QWidget* BuildRecord::operations(const std::vector<MaterialOperation>& history, QWidget* parent) {
  // Builds a header row and then one row per operation in history order; an empty history yields
  // only the header.
  auto* table = new QWidget(parent);
  auto* column = new QVBoxLayout(table);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);

  auto* header = new QHBoxLayout();
  header->setSpacing(0);
  header->addWidget(lab::text("Station", ConsoleFont::monospaced(9), Porcelain::grey(), false, table), 1);
  header->addWidget(cell("Time", ConsoleFont::monospaced(9), Porcelain::grey(), 58, table));
  header->addWidget(cell("Completed", ConsoleFont::monospaced(9), Porcelain::grey(), 64, table));
  header->addWidget(cell("Mean output", ConsoleFont::monospaced(9), Porcelain::grey(), 77, table));
  column->addLayout(header);

  for (const MaterialOperation& operation : history) {
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    // As with materials, an out-of-range station shows an em dash instead of indexing names.
    const bool known = operation.station >= 0 && operation.station < MaterialLab::stationCount;
    row->addWidget(
        lab::text(known ? name(MaterialLab::names[std::size_t(operation.station)]) : QStringLiteral("—"),
                  ConsoleFont::system(12), Porcelain::ink(), false, table));
    // A bypassed operation gets an orange U-turn symbol after its name, with a tooltip saying so.
    if (operation.bypassed) {
      row->addSpacing(4);
      auto* mark = lab::symbol("arrow.uturn.right", Porcelain::orange(), 11, "Bypassed", table);
      mark->setToolTip("Bypassed");
      row->addWidget(mark);
    }
    row->addStretch(1);
    row->addWidget(cell(seconds(operation.tick), ConsoleFont::monospaced(11), Porcelain::ink(), 58, table));
    row->addWidget(
        cell(percent(operation.fraction), ConsoleFont::monospaced(11), Porcelain::ink(), 64, table));
    row->addWidget(cell(percent(operation.output), ConsoleFont::monospaced(11), Porcelain::ink(), 77, table));
    column->addLayout(row);
  }
  return table;
}

} // namespace vantorel
