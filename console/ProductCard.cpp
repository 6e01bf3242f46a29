/*
 * Builds the card for one archived product: a specimen picker with an inspect button, five value
 * lines, and the install, build record and rework actions. refresh records the product's archive
 * index and a copy of the product; each action sends that index to the instrument or hands the
 * copy to the edit state, so refresh must run before the actions are used.
 */
#include "console/ProductCard.hpp"

#include "console/ConsoleFont.hpp"
#include "console/LabPieces.hpp"
#include "console/Percent.hpp"
#include "console/Porcelain.hpp"
#include "console/StyledButton.hpp"
#include "instrument/Instrument.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vantorel {

QString ProductCard::codeText(int64_t value) {
  // Zero reads "Uncoded"; any other value is written as upper-case hexadecimal of its 64-bit
  // pattern, so 255 gives 0xFF and -1 gives 0xFFFFFFFFFFFFFFFF.
  if (value == 0) return QStringLiteral("Uncoded");
  return QString::asprintf("0x%llX", static_cast<unsigned long long>(value));
}

ProductCard::ProductCard(Instrument& instrument, LabEditState& edit, QWidget* parent)
    : QWidget(parent), instrument(instrument), edit(edit) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);

  auto* specimen = new QHBoxLayout();
  specimen->addWidget(lab::text("Specimen", ConsoleFont::system(12), Porcelain::grey(), false, this));
  specimen->addStretch(1);
  specimenPicker = new lab::Picker("Archive specimen", this);
  connect(specimenPicker, &QComboBox::activated, this,
          [this](int option) { this->instrument.inspectProduct(option); });
  specimen->addWidget(specimenPicker);
  auto* inspect = new StyledButton(PanelAction{Porcelain::ink(), false}, QString(), "scope", this);
  inspect->setAccessibleName("Inspect manufactured specimen");
  connect(inspect, &QAbstractButton::clicked, this, [this] { this->instrument.inspectProduct(index); });
  specimen->addWidget(inspect);
  column->addLayout(specimen);

  quality = new lab::ValueLine("Quality", this);
  code = new lab::ValueLine("Laser code", this);
  turns = new lab::ValueLine("Coil turns", this);
  flux = new lab::ValueLine("Magnetic flux", this);
  forming = new lab::ValueLine("Forming", this);
  for (QWidget* line : {quality, code, turns, flux, forming}) column->addWidget(line);

  auto* actions = new QHBoxLayout();
  actions->setSpacing(5);
  auto* install = new StyledButton(PanelAction{Porcelain::cobalt(), true}, "Install", "link", this);
  install->setToolTip(
      "Install this assembly in the induction coupler and return the previous assembly to the archive");
  connect(install, &QAbstractButton::clicked, this, [this] { this->instrument.installProduct(index); });
  actions->addWidget(install);
  auto* record = new StyledButton(PanelAction{Porcelain::ink(), false}, "Build record", "list.bullet", this);
  connect(record, &QAbstractButton::clicked, this, [this] { this->edit.history = product; });
  actions->addWidget(record);
  actions->addStretch(1);
  column->addLayout(actions);

  auto* rework = new StyledButton(PanelAction{Porcelain::orange(), false}, "Disassemble & rework",
                                  "arrow.triangle.2.circlepath", this);
  // The ampersand is text, not a mnemonic.
  rework->setShortcut(QKeySequence());
  rework->setAccessibleName(rework->text());
  rework->setToolTip(
      "Send the three original components back through their material paths. Each keeps its shape, "
      "winding, encoding and magnetization.");
  connect(rework, &QAbstractButton::clicked, this, [this] { this->instrument.reworkProduct(index); });
  column->addWidget(rework, 0, Qt::AlignLeft);
}

void ProductCard::refresh(int64_t newIndex) {
  const MaterialLab& lab = instrument.lab();
  index = newIndex;
  // The product is copied into the member, so the build record and the values shown stay as they
  // were at this refresh.
  product = lab.products[std::size_t(index)];

  std::vector<int64_t> ids;
  ids.reserve(lab.products.size());
  for (const auto& archived : lab.products) ids.push_back(archived.id);
  // The blocker covers both the refill and the reselection, so the picker emits no signals while
  // it is brought in line with the archive.
  const QSignalBlocker blocker(specimenPicker);
  // Options are rebuilt only when the archive's ids change, so a refresh over the same archive
  // keeps the existing items.
  if (ids != pickerIDs) {
    specimenPicker->clear();
    for (const int64_t id : ids) specimenPicker->addItem(QStringLiteral("#%1").arg(id));
    pickerIDs = std::move(ids);
  }
  specimenPicker->setCurrentIndex(int(index));

  quality->present(percent(product.quality), Porcelain::ink());
  code->present(codeText(product.code), Porcelain::ink());
  // Turns come from the second component and forming from the first; quality, flux and forming go
  // through percent, so a quality of 0.005 reads 1%.
  turns->present(QString::number(product.components[1].turns), Porcelain::ink());
  flux->present(percent(product.flux), Porcelain::ink());
  forming->present(percent(product.components[0].formed), Porcelain::ink());
}

} // namespace vantorel
