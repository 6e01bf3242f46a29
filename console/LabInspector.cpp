/*
 * Builds the inspector column once: a tab bar, a station chooser and four page containers in a
 * scroll area. Tab clicks write edit.tab, the chooser button toggles edit.stationsOpen, and
 * station rows write instrument.labSelected. refresh reads that state back: it styles the tabs,
 * shows the chooser only on the workcell and couplings tabs, and re-reads only the page on screen.
 * The static helpers shape MaterialLab data for the pages.
 */
#include "console/LabInspector.hpp"

#include "console/ConsoleFont.hpp"
#include "console/CouplingsPage.hpp"
#include "console/LabConsole.hpp"
#include "console/LabPieces.hpp"
#include "console/MaterialPathsPage.hpp"
#include "console/OutputPage.hpp"
#include "console/Percent.hpp"
#include "console/Porcelain.hpp"
#include "console/StyledButton.hpp"
#include "console/WorkcellLogo.hpp"
#include "console/WorkcellsPage.hpp"
#include "instrument/Instrument.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace vantorel {

namespace {

// Callers keep the station within MaterialLab::names, which is indexed as given.
QString stationName(int64_t station) {
  const auto& name = MaterialLab::names[std::size_t(station)];
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

// Indexed like pages, so in LabTab order: 14 for workcell down to 12 for output.
constexpr std::array<int, 4> pageSpacing{14, 13, 13, 12};

} // namespace

// Row entry i is the gain from station i into target. Negative gains count by magnitude: {0, -0.5,
// 0.00005, 0.2} gives {1, 3}.
std::vector<int64_t> LabInspector::incomingSources(const MaterialLab& lab, int64_t target) {
  std::vector<int64_t> sources;
  const auto& row = lab.links[std::size_t(target)];
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (std::fabs(row[i]) > 0.0001f) sources.push_back(int64_t(i));
  }
  return sources;
}

// A route of two stations or fewer has nothing between its ends, so the result is empty; {2, 5, 6,
// 1} gives {5, 6}.
std::vector<int64_t> LabInspector::routeVia(const MaterialLab& lab, int64_t kind) {
  const auto& route = lab.routes[std::size_t(kind)];
  if (route.size() <= 2) return {};
  return std::vector<int64_t>(route.begin() + 1, route.end() - 1);
}

// An out-of-range index falls through to the newest product. That is the one with the largest id
// rather than the last position, and a tie keeps the earlier index: ids {4, 9, 7} with index 5
// give 1.
std::optional<int64_t> LabInspector::outputProduct(const MaterialLab& lab,
                                                   std::optional<int64_t> specimenIndex) {
  const auto count = int64_t(lab.products.size());
  if (specimenIndex && *specimenIndex >= 0 && *specimenIndex < count) return specimenIndex;
  if (count == 0) return std::nullopt;
  int64_t newest = 0;
  for (int64_t i = 1; i < count; ++i) {
    if (lab.products[std::size_t(i)].id > lab.products[std::size_t(newest)].id) newest = i;
  }
  return newest;
}

// Everything is built here once; refresh only changes visibility and contents. The area takes the
// panel palette so the viewport shows the panel colour.
LabInspector::LabInspector(Instrument& instrument, LabEditState& edit, QWidget* parent)
    : QWidget(parent), instrument(instrument), edit(edit) {
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, Porcelain::panel());
  setPalette(palette);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QHBoxLayout();
  bar->setContentsMargins(6, 0, 6, 0);
  bar->setSpacing(0);
  for (const LabTab tab : allLabTabs) bar->addWidget(buildTab(tab), 1);
  column->addLayout(bar);
  column->addWidget(lab::hairline(this));

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);
  auto* area = new QWidget(scroll);
  area->setAutoFillBackground(true);
  area->setPalette(palette);
  auto* stack = new QVBoxLayout(area);
  stack->setContentsMargins(16, 16, 16, 16);
  stack->setSpacing(16);
  stack->addWidget(buildChooser());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i] = new QWidget(area);
    auto* pageStack = new QVBoxLayout(pages[i]);
    pageStack->setContentsMargins(0, 0, 0, 0);
    pageStack->setSpacing(pageSpacing[i]);
    stack->addWidget(pages[i]);
  }
  workcells = new WorkcellsPage(instrument, edit, pages[0]);
  couplings = new CouplingsPage(instrument, edit, pages[1]);
  paths = new MaterialPathsPage(instrument, edit, pages[2]);
  output = new OutputPage(instrument, edit, pages[3]);
  const std::array<QWidget*, 4> content{workcells, couplings, paths, output};
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i]->layout()->addWidget(content[i]);
  // The trailing stretch keeps the pages at the top when they are shorter than the viewport.
  stack->addStretch(1);
  scroll->setWidget(area);
  column->addWidget(scroll, 1);
}

// The enumerator value is the index into the tab arrays, matching allLabTabs' order. The label and
// the 2-pixel bar are coloured only by refreshTabs.
QWidget* LabInspector::buildTab(LabTab tab) {
  const auto i = std::size_t(tab);
  auto* button = new lab::PlainButton(this);
  const auto raw = rawValue(tab);
  const QString title = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
  button->setAccessibleName(title);
  button->setCheckable(true);
  auto* column = new QVBoxLayout(button);
  column->setContentsMargins(0, 12, 0, 0);
  column->setSpacing(9);
  tabTexts[i] = lab::text(title, ConsoleFont::system(11, QFont::Medium), Porcelain::grey(), false, button);
  tabTexts[i]->setAlignment(Qt::AlignHCenter);
  column->addWidget(tabTexts[i]);
  tabBars[i] = new QWidget(button);
  tabBars[i]->setFixedHeight(2);
  tabBars[i]->setAutoFillBackground(true);
  column->addWidget(tabBars[i]);
  // A click only records the tab. refreshTabs overwrites the button's own toggled state, so the
  // current tab cannot stay unchecked.
  connect(button, &QAbstractButton::clicked, this, [this, tab] { edit.tab = tab; });
  tabButtons[i] = button;
  return button;
}

// The chooser button toggles edit.stationsOpen instead of showing the list; refreshChooser
// presents or hides the list to match that flag.
QWidget* LabInspector::buildChooser() {
  chooser = new QWidget(this);
  auto* column = new QVBoxLayout(chooser);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(5);
  chooserCaption = lab::rubric("Selected station", chooser);
  chooserCaption->setObjectName("chooserCaption");
  column->addWidget(chooserCaption);

  chooserButton = new lab::PlainButton(chooser);
  auto* row = new QHBoxLayout(chooserButton);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  chooserLetter = lab::text(QString(), ConsoleFont::monospaced(13, QFont::DemiBold), Porcelain::orange(),
                            false, chooserButton);
  chooserLetter->setFixedSize(23, 24);
  chooserLetter->setAlignment(Qt::AlignCenter);
  QColor ring = Porcelain::orange();
  ring.setAlphaF(0.5f);
  chooserLetter->setStyleSheet(
      QStringLiteral("QLabel{border:1px solid rgba(%1,%2,%3,0.5);border-radius:2px;}")
          .arg(ring.red())
          .arg(ring.green())
          .arg(ring.blue()));
  row->addWidget(chooserLetter);
  QFont nameFont = ConsoleFont::title(19);
  nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.55);
  chooserName = lab::text(QString(), nameFont, Porcelain::ink(), false, chooserButton);
  row->addWidget(chooserName, 1);
  chooserButton->addSymbol(row, "chevron.up.chevron.down", Porcelain::ink(), 10);
  connect(chooserButton, &QAbstractButton::clicked, this,
          [this] { edit.stationsOpen = !edit.stationsOpen.get(); });
  column->addWidget(chooserButton);

  // Runs on every hide, including one that refreshChooser requests; the check skips writing a flag
  // that is already false.
  stationList = new lab::Popover(chooserButton, [this] {
    if (edit.stationsOpen.get()) edit.stationsOpen = false;
  });
  stationList->setObjectName("stationList");
  stationList->setFixedWidth(215);
  auto* list = new QVBoxLayout(stationList);
  list->setContentsMargins(6, 6, 6, 6);
  list->setSpacing(1);
  // Row i goes into the eight-entry stationRows and stationChecks, so the loop relies on
  // stationCount being at most eight.
  for (int64_t i = 0; i < MaterialLab::stationCount; ++i) {
    auto* rowButton = new lab::PlainButton(stationList);
    rowButton->setFixedHeight(27);
    rowButton->setAccessibleName(stationName(i));
    // One of the eight is checked: the selected station, which the checkmark shows.
    rowButton->setCheckable(true);
    rowButton->setAutoExclusive(true);
    auto* line = new QHBoxLayout(rowButton);
    line->setContentsMargins(8, 0, 8, 0);
    line->setSpacing(8);
    line->addWidget(lab::text(LabConsole::letters()[std::size_t(i)], ConsoleFont::monospaced(11),
                              Porcelain::orange(), false, rowButton));
    line->addWidget(lab::text(stationName(i), ConsoleFont::system(12), Porcelain::ink(), false, rowButton));
    line->addStretch(1);
    stationChecks[std::size_t(i)] = rowButton->addSymbol(line, "checkmark", Porcelain::cobalt(), 12);
    // A station outside the lab's positions is not selected, but the list still closes. A valid
    // choice stops any material trace before changing labSelected.
    connect(rowButton, &QAbstractButton::clicked, this, [this, i] {
      if (i >= 0 && i < int64_t(instrument.lab().positions.size())) {
        instrument.stopMaterialTrace();
        instrument.labSelected = i;
      }
      edit.stationsOpen = false;
    });
    stationRows[std::size_t(i)] = rowButton;
    list->addWidget(rowButton);
  }
  return chooser;
}

void LabInspector::refresh() {
  refreshTabs();
  const LabTab tab = edit.tab.get();
  // isVisibleTo judges the chooser relative to this widget, so the answer holds while the
  // inspector itself is hidden. Hiding an open list directly fires its closed callback, which
  // clears edit.stationsOpen.
  chooser->setVisible(tab == LabTab::workcell || tab == LabTab::couplings);
  if (chooser->isVisibleTo(this))
    refreshChooser();
  else if (stationList->isVisible())
    stationList->hide();
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i]->setVisible(i == std::size_t(tab));

  // Only the page on screen is re-read; a page coming on screen is refreshed by the tab change.
  const MaterialLab& lab = instrument.lab();
  const int64_t selected = instrument.labSelected.get();
  switch (tab) {
  case LabTab::workcell:
    workcells->refresh(selected, lab.channels[std::size_t(selected)]);
    break;
  case LabTab::couplings: {
    const int64_t source = edit.source.get();
    // links[selected][source] is the gain from the edited source into the selected receiving
    // station.
    couplings->refresh(source, selected, lab.links[std::size_t(selected)][std::size_t(source)],
                       incomingSources(lab, selected));
    break;
  }
  case LabTab::paths:
    paths->refresh(edit.stockKind.get(), routeVia(lab, edit.stockKind.get()));
    break;
  case LabTab::output:
    output->refresh(outputProduct(lab, instrument.specimenIndex.get()));
    break;
  }
}

// Font and bar palette change only when they differ, and setTextColor skips an unchanged colour. A
// refresh without a tab change therefore touches no widget.
void LabInspector::refreshTabs() {
  for (const LabTab tab : allLabTabs) {
    const auto i = std::size_t(tab);
    const bool selected = edit.tab.get() == tab;
    tabButtons[i]->setChecked(selected);
    if (tabTexts[i]->font().bold() != selected) {
      tabTexts[i]->setFont(ConsoleFont::system(11, selected ? QFont::Bold : QFont::Medium));
    }
    lab::setTextColor(tabTexts[i], selected ? Porcelain::orange() : Porcelain::grey());
    const QColor bar = selected ? Porcelain::orange() : QColor(Qt::transparent);
    if (tabBars[i]->palette().color(QPalette::Window) != bar) {
      QPalette palette = tabBars[i]->palette();
      palette.setColor(QPalette::Window, bar);
      tabBars[i]->setPalette(palette);
    }
  }
}

void LabInspector::refreshChooser() {
  const int64_t s = instrument.labSelected.get();
  // setText bypasses rubric's capitalising, so these captions are written in capitals here.
  chooserCaption->setText(edit.tab.get() == LabTab::couplings ? "RECEIVING STATION" : "SELECTED STATION");
  chooserLetter->setText(LabConsole::letters()[std::size_t(s)]);
  const QString name = stationName(s);
  // The name shrinks to 0.82 of its size before it is cut.
  const int available = std::max(1, width() - 32 - 23 - 8 - 8 - 12);
  // Station and width are cached as button properties, so measuring reruns only when either
  // changes. The first call always measures, because available is at least 1 and the unset
  // property reads 0.
  if (name != chooserButton->property("station").toString() ||
      available != chooserButton->property("room").toInt()) {
    chooserButton->setProperty("station", name);
    chooserButton->setProperty("room", available);
    QFont font = chooserName->font();
    font.setPixelSize(19);
    const int natural = QFontMetrics(font).horizontalAdvance(name);
    // Measured at 19 px, a name that is too wide shrinks in proportion but not below floor(19 ×
    // 0.82) = 15 px, then is elided. A 200 px name in 180 px becomes 17 px; in 120 px it stays at
    // 15 px and is cut.
    if (natural > available)
      font.setPixelSize(std::max(int(std::floor(19 * 0.82)), 19 * available / natural));
    chooserName->setFont(font);
    chooserName->setText(QFontMetrics(font).elidedText(name, Qt::ElideRight, available));
    chooserButton->setAccessibleName("Select receiving station, currently " + name);
  }
  for (std::size_t i = 0; i < stationRows.size(); ++i) {
    const bool current = int64_t(i) == s;
    stationRows[i]->setBackground(current ? Porcelain::tint() : Porcelain::panel());
    stationRows[i]->setChecked(current); // a click checks its row itself; the selection decides
    stationChecks[i]->setShown(current);
  }
  if (edit.stationsOpen.get() && !stationList->isVisible()) {
    stationList->present(chooserButton, AnchoredPopover::Side::leading);
  } else if (!edit.stationsOpen.get() && stationList->isVisible()) {
    stationList->hide();
  }
}

} // namespace vantorel
