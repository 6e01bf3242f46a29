/*
 * Lays out the assembly output page: a ProductCard, or a hint when no product is given, a button
 * for the installed assembly, a three-by-three ledger of stock, active and scrap counts, and a
 * replenish button. refresh reads the laboratory once and updates all of these, and the installed
 * button's click uses the copy that the last refresh kept.
 */
#include "console/OutputPage.hpp"

#include "console/ConsoleFont.hpp"
#include "console/LabPieces.hpp"
#include "console/Porcelain.hpp"
#include "console/ProductCard.hpp"
#include "console/StyledButton.hpp"
#include "instrument/Instrument.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vantorel {

OutputPage::OutputPage(Instrument& instrument, LabEditState& edit, QWidget* parent)
    : QWidget(parent), instrument(instrument), edit(edit) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(lab::title("Assembly output", this));
  card = new ProductCard(instrument, edit, this);
  column->addWidget(card);
  hint = lab::text("An alloy blank, a copper coil and a ceramic core must reach the assembly spindle.",
                   ConsoleFont::system(12), Porcelain::grey(), true, this);
  column->addWidget(hint);

  installedButton = new lab::PlainButton(this);
  installedButton->setToolTip("Open the installed assembly’s build record");
  installedButton->setAccessibleName("Installed assembly");
  auto* row = new QHBoxLayout(installedButton);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(
      lab::text("Installed assembly", ConsoleFont::system(12), Porcelain::cobalt(), false, installedButton));
  row->addStretch(1);
  installedID =
      lab::text(QString(), ConsoleFont::monospaced(12), Porcelain::cobalt(), false, installedButton);
  installedID->setObjectName("installedID");
  row->addWidget(installedID);
  installedButton->addSymbol(row, "chevron.right", Porcelain::cobalt(), 10);
  connect(installedButton, &QAbstractButton::clicked, this, [this] {
    // Clicking opens the build record of the installed assembly as of the last refresh; with none
    // installed the button is hidden and the click does nothing.
    if (installed) this->edit.history = *installed;
  });
  column->addWidget(installedButton);

  column->addWidget(lab::hairline(this));
  column->addWidget(lab::rubric("Material ledger", this));
  auto* grid = new QGridLayout();
  grid->setHorizontalSpacing(9);
  grid->setVerticalSpacing(7);
  const char* headings[] = {"Material", "Stock", "Active", "Scrap"};
  for (int c = 0; c < 4; ++c) {
    grid->addWidget(
        lab::text(headings[c], ConsoleFont::monospaced(9, QFont::Medium), Porcelain::grey(), false, this), 0,
        c, Qt::AlignLeft);
  }
  for (int k = 0; k < 3; ++k) {
    grid->addWidget(lab::text(lab::materialName(k), ConsoleFont::system(11), Porcelain::ink(), false, this),
                    k + 1, 0, Qt::AlignLeft);
    for (int c = 0; c < 3; ++c) {
      auto* cell = lab::text(QString(), ConsoleFont::monospaced(11), Porcelain::ink(), false, this);
      // Cells are named by material and column, so ledger21 holds the third material's active
      // count.
      cell->setObjectName(QStringLiteral("ledger%1%2").arg(k).arg(c));
      ledger[std::size_t(k)][std::size_t(c)] = cell;
      grid->addWidget(cell, k + 1, c + 1, Qt::AlignLeft);
    }
  }
  grid->setColumnStretch(4, 1);
  column->addLayout(grid);

  auto* replenish =
      new StyledButton(PanelAction{Porcelain::ink(), false}, "Replenish stock", "shippingbox", this);
  replenish->setToolTip("Add 12 units of each raw material to stores");
  // Refilling goes through the instrument; the ledger shows the new stock after the next refresh.
  connect(replenish, &QAbstractButton::clicked, this, [this] { this->instrument.replenishLab(); });
  column->addWidget(replenish, 0, Qt::AlignLeft);
  column->addStretch(1);
}

void OutputPage::refresh(std::optional<int64_t> product) {
  const MaterialLab& lab = instrument.lab();
  // Exactly one of card and hint is visible, and the card is refreshed only when a product index
  // is given.
  card->setVisible(product.has_value());
  hint->setVisible(!product.has_value());
  if (product) card->refresh(*product);

  installed = lab.installed;
  installedButton->setVisible(installed.has_value());
  if (installed) installedID->setText(QStringLiteral("#%1").arg(installed->id));

  // Active counts are tallied from the live pieces, for kinds 0 to 2 only: pieces of kinds 0, 0
  // and 2 give 2, 0 and 1.
  std::array<int64_t, 3> active{};
  for (const auto& piece : lab.pieces) {
    if (piece.kind >= 0 && piece.kind < 3) ++active[std::size_t(piece.kind)];
  }
  for (std::size_t k = 0; k < 3; ++k) {
    // Stock and scrap are read straight from the laboratory's arrays for each material index.
    ledger[k][0]->setText(QString::number(lab.stock[k]));
    ledger[k][1]->setText(QString::number(active[k]));
    ledger[k][2]->setText(QString::number(lab.scrap[k]));
  }
}

} // namespace vantorel
