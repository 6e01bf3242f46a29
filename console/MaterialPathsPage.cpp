/*
 * Builds the route editor for one material: a material picker, fixed entry and exit rows around
 * numbered intermediate stages, and a row for appending a station. The append button and each
 * stage's earlier, later and remove buttons copy shownVia, change the copy and pass the whole list
 * to Instrument::setRoute under shownKind; the page never edits shownVia itself. refresh, called
 * with the laboratory's current kind and route, rebuilds the stage rows, brings both pickers in
 * line with the edit state and caps the append button, so a refused route leaves the rows as they
 * were.
 */
#include "console/MaterialPathsPage.hpp"

#include "console/ConsoleFont.hpp"
#include "console/ConsoleIcons.hpp"
#include "console/LabPieces.hpp"
#include "console/Porcelain.hpp"
#include "console/StyledButton.hpp"
#include "instrument/Instrument.hpp"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <utility>

namespace vantorel {

namespace {

// A chromeless button showing one symbol.
lab::PlainButton* symbolButton(const char* symbol, const QColor& color, const QString& label,
                               QWidget* parent) {
  // The symbol is the button's only drawn child, with 2 pt of margin on every side, and the fixed
  // size policy keeps the button at that size instead of stretching in a row.
  auto* button = new lab::PlainButton(parent);
  button->setAccessibleName(label);
  auto* line = new QHBoxLayout(button);
  line->setContentsMargins(2, 2, 2, 2);
  button->addSymbol(line, symbol, color, 13);
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

} // namespace

MaterialPathsPage::MaterialPathsPage(Instrument& instrument, LabEditState& edit, QWidget* parent)
    : QWidget(parent), instrument(instrument), edit(edit) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(13);
  column->addWidget(lab::title("Material paths", this));

  auto* pickerRow = new QHBoxLayout();
  pickerRow->addWidget(lab::text("Material", ConsoleFont::system(12), Porcelain::ink(), false, this));
  materialPicker = new lab::Picker("Material", this);
  for (int64_t k = 0; k < MaterialLab::materialCount; ++k) materialPicker->addItem(lab::materialName(k));
  // A user's choice only records the material in the edit state; the stage rows change once
  // refresh is called with the new kind.
  connect(materialPicker, &QComboBox::activated, this, [this](int index) { this->edit.stockKind = index; });
  pickerRow->addWidget(materialPicker, 1);
  column->addLayout(pickerRow);

  column->addWidget(
      lab::text("New pieces follow this sequence. A material can visit the same station more than once.",
                ConsoleFont::system(12), Porcelain::grey(), true, this));
  // Stations 0 and 7 are drawn as the fixed ends of every route, and the stage rows go between
  // them in stageList.
  column->addWidget(routeEndpoint(0));
  stageList = new QVBoxLayout();
  stageList->setSpacing(13);
  column->addLayout(stageList);
  column->addWidget(routeEndpoint(7));
  column->addWidget(lab::hairline(this));

  auto* appendRow = new QHBoxLayout();
  appendPicker = new lab::Picker("Station to append", this);
  // Only stations 1 to 6 can be appended, and each item carries its station number as data, so the
  // picker's row index and the station differ by one.
  for (int64_t s = 1; s <= 6; ++s) appendPicker->addItem(lab::stationName(s), qlonglong(s));
  connect(appendPicker, &QComboBox::activated, this,
          [this](int index) { this->edit.appendStation = appendPicker->itemData(index).toLongLong(); });
  appendRow->addWidget(appendPicker);
  appendRow->addStretch(1);
  appendRow->addSpacing(2);
  addStage = new StyledButton(PanelAction{Porcelain::cobalt(), false}, "Add stage", std::string(), this);
  // The opacity effect is installed here so refresh can dim the button when the route is full;
  // refresh casts graphicsEffect() back to this type.
  addStage->setGraphicsEffect(new QGraphicsOpacityEffect(addStage));
  connect(addStage, &QAbstractButton::clicked, this, [this] {
    // The station last picked goes on the end of the list the rows were built from, and the
    // laboratory decides whether to keep the result.
    std::vector<int64_t> via = shownVia;
    via.push_back(this->edit.appendStation.get());
    setRoute(std::move(via));
  });
  appendRow->addWidget(addStage);
  column->addLayout(appendRow);
  stageCount = lab::text(QString(), ConsoleFont::monospaced(10), Porcelain::grey(), false, this);
  stageCount->setObjectName("stageCount");
  column->addWidget(stageCount);
  column->addStretch(1);
}

QWidget* MaterialPathsPage::routeEndpoint(int64_t station) {
  auto* row = new QWidget(this);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(7);
  auto* ring = new QWidget(row);
  ring->setFixedSize(8, 8);
  ring->setStyleSheet(
      QStringLiteral("border:2px solid %1;border-radius:4px;").arg(Porcelain::cobalt().name()));
  line->addWidget(ring);
  line->addWidget(lab::text(lab::stationName(station), ConsoleFont::system(12, QFont::DemiBold),
                            Porcelain::ink(), false, row));
  line->addStretch(1);
  line->addWidget(lab::text(station == 0 ? "ENTRY" : "EXIT", ConsoleFont::monospaced(9, QFont::Normal, 0.75),
                            Porcelain::grey(), false, row));
  return row;
}

// The route goes to the material last shown by refresh, not to edit.stockKind, which may already
// hold a different choice.
void MaterialPathsPage::setRoute(std::vector<int64_t> via) {
  instrument.setRoute(shownKind, via);
}

void MaterialPathsPage::rebuildStages() {
  // Rows are rebuilt from scratch; deleting a row also deletes its buttons.
  for (QWidget* row : stageRows) delete row;
  stageRows.clear();
  const auto count = shownVia.size();
  for (std::size_t i = 0; i < count; ++i) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(5);
    auto* number =
        lab::text(QString::number(i + 1), ConsoleFont::monospaced(10), Porcelain::orange(), false, row);
    number->setFixedWidth(16);
    number->setAlignment(Qt::AlignCenter);
    line->addWidget(number);
    auto* name =
        lab::text(lab::stationName(shownVia[i]), ConsoleFont::system(12), Porcelain::ink(), false, row);
    name->setAccessibleName(QStringLiteral("Stage %1").arg(i + 1));
    line->addWidget(name);
    line->addStretch(1);
    // The first stage gets no earlier button and the last no later button, so every swap stays
    // inside the list: with three stages, stage 1 has only later and remove, stage 3 only earlier
    // and remove.
    if (i > 0) {
      auto* up =
          symbolButton("arrow.up", Porcelain::ink(), QStringLiteral("Move stage %1 earlier").arg(i + 1), row);
      // The lambda captures the position i, not the station, and copies shownVia when clicked.
      connect(up, &QAbstractButton::clicked, this, [this, i] {
        std::vector<int64_t> via = shownVia;
        std::swap(via[i - 1], via[i]);
        setRoute(std::move(via));
      });
      line->addWidget(up);
    }
    if (i + 1 < count) {
      auto* down =
          symbolButton("arrow.down", Porcelain::ink(), QStringLiteral("Move stage %1 later").arg(i + 1), row);
      connect(down, &QAbstractButton::clicked, this, [this, i] {
        std::vector<int64_t> via = shownVia;
        std::swap(via[i], via[i + 1]);
        setRoute(std::move(via));
      });
      line->addWidget(down);
    }
    auto* remove =
        symbolButton("minus.circle", Porcelain::orange(), QStringLiteral("Remove stage %1").arg(i + 1), row);
    connect(remove, &QAbstractButton::clicked, this, [this, i] {
      std::vector<int64_t> via = shownVia;
      via.erase(via.begin() + std::ptrdiff_t(i));
      setRoute(std::move(via));
    });
    line->addWidget(remove);
    stageList->addWidget(row);
    stageRows.push_back(row);
  }
}

void MaterialPathsPage::refresh(int64_t kind, const std::vector<int64_t>& via) {
  shownKind = kind;
  if (materialPicker->currentIndex() != int(kind)) {
    const QSignalBlocker blocker(materialPicker);
    materialPicker->setCurrentIndex(int(kind));
  }
  // Rows are rebuilt on the first call and after that only when the route differs, so repeated
  // refreshes keep the existing buttons.
  if (!stagesBuilt || via != shownVia) {
    shownVia = via;
    rebuildStages();
    stagesBuilt = true;
  }
  // findData returns -1 when the edit state's station is not one of items 1 to 6, which leaves the
  // picker with no current item.
  const int append = appendPicker->findData(qlonglong(edit.appendStation.get()));
  if (append != appendPicker->currentIndex()) {
    const QSignalBlocker blocker(appendPicker);
    appendPicker->setCurrentIndex(append);
  }
  // More than seven stages disables the append button and draws it at 53% opacity; with 8 stages
  // the count reads "8 of 8 intermediate stages".
  const bool full = via.size() > 7;
  addStage->setEnabled(!full);
  static_cast<QGraphicsOpacityEffect*>(addStage->graphicsEffect())->setOpacity(full ? 0.53 : 1.0);
  stageCount->setText(QStringLiteral("%1 of 8 intermediate stages").arg(via.size()));
}

} // namespace vantorel
