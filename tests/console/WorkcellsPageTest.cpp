#include "console/WorkcellsPage.hpp"

#include "LabConsoleSupport.hpp"
#include "console/LabPieces.hpp"
#include "console/Percent.hpp"
#include "console/SignalMeter.hpp"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>
#include <limits>

namespace vantorel::testing {

namespace {

QString text(const LabConsole& console, const char* name) {
  auto* label = console.findChild<QLabel*>(name);
  return label == nullptr ? QString("<none>") : label->text();
}

// What a label looked like the first time it painted itself after being watched.
class FirstPaint : public QObject {
public:
  explicit FirstPaint(QLabel& label) : label(label) { label.installEventFilter(this); }

  bool painted = false;
  QString text;
  int width = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !painted) {
      painted = true;
      text = label.text();
      width = label.contentsRect().width();
    }
    return false;
  }

private:
  QLabel& label;
};

} // namespace

TEST(SignalMeter, LightsTheRoundedShareOfItsSegments) {
  const struct {
    float value;
    int lit;
  } cases[] = {{0.5f, 19},
               {0.99f, 38},
               {0.0125f, 0},
               {1.3f, 38},
               {-0.2f, 0},
               {0.0132f, 1},
               {std::numeric_limits<float>::quiet_NaN(), 0},
               {std::numeric_limits<float>::infinity(), 38},
               {-std::numeric_limits<float>::infinity(), 0}};
  for (const auto& c : cases) EXPECT_EQ(SignalMeter::lit(c.value), c.lit) << c.value;
}

TEST(WorkcellsPage, StrongestIncomingPrefersMagnitudeThenTheLowerStation) {
  const struct {
    float gainA, channelA, gainB, channelB;
    int64_t station;
    float contribution;
  } cases[] = {{0.5f, 0.4f, -0.5f, 0.6f, 6, -0.3f}, // −0.3 outranks +0.2
               {0.5f, 0.4f, 0.4f, 0.5f, 2, 0.2f},   // a tie goes to the lower station
               {0, 0, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    MaterialLab lab;
    lab.links = {};
    lab.channels = {};
    lab.links[3][2] = c.gainA;
    lab.channels[2] = c.channelA;
    lab.links[3][6] = c.gainB;
    lab.channels[6] = c.channelB;
    const auto [station, contribution] = WorkcellsPage::strongestIncoming(lab, 3);
    EXPECT_EQ(station, c.station);
    EXPECT_FLOAT_EQ(contribution, c.contribution);
  }
}

TEST_F(LabConsoleTest, WorkcellShowsTheSelectedStationsReadingAndStatus) {
  WorkcellsPage* page = nullptr; // no meta-object of its own: findChild would take any widget
  for (QWidget* widget : console->findChildren<QWidget*>())
    if (page == nullptr) page = dynamic_cast<WorkcellsPage*>(widget);
  ASSERT_NE(page, nullptr);
  // The page as the inspector hands it a station and its mixed output.
  const struct {
    int64_t station;
    float output;
    const char *reading, *unit, *mixed;
  } readings[] = {
      {4, 0.5f, "55.00", "kN", "50%"}, {5, 1.0f, "85.00", "W", "100%"}, {6, 0.25f, "0.60", "T", "25%"}};
  for (const auto& r : readings) {
    page->refresh(r.station, r.output);
    EXPECT_EQ(text(*console, "reading"), r.reading) << r.station;
    EXPECT_EQ(text(*console, "unit"), r.unit) << r.station;
    EXPECT_EQ(text(*console, "mixed"), r.mixed) << r.station;
    EXPECT_NE(find<SignalMeter>(QString("Mixed output ") + r.mixed), nullptr) << r.station;
  }

  // The console hands it the selected station's live output.
  for (const int64_t station : {4, 5, 6}) {
    instrument->labSelected = station;
    settle();
    const float c = lab().channels[std::size_t(station)];
    EXPECT_EQ(text(*console, "status").toStdString(), lab().status(station));
    EXPECT_EQ(text(*console, "mixed"), percent(c));
    auto* optical = find<lab::ValueLine>("Optical input");
    ASSERT_NE(optical, nullptr);
    EXPECT_EQ(optical->isVisible(), station == 5);
    if (station == 5) {
      EXPECT_EQ(optical->value(), percent(lab().opticalInput));
    }
  }
  grab("lab-workcell");
}

TEST_F(LabConsoleTest, AClickOnASlidersTrackPutsTheHandleThereAndTheWheelScrollsThePage) {
  auto* drive = find<QSlider>("Ram command");
  ASSERT_NE(drive, nullptr);
  for (const double fraction : {0.9, 0.1}) {
    QTest::mouseClick(drive, Qt::LeftButton, {}, QPoint(int(fraction * drive->width()), drive->height() / 2));
    settle();
    EXPECT_NEAR(lab().drive[4], fraction, 0.03) << fraction;
  }
  instrument->setDrive(4, 0.5);
  settle();
  QTest::keyClick(drive, Qt::Key_Right);
  settle();
  EXPECT_FLOAT_EQ(lab().drive[4], 0.51f);

  console->resize(900, 480); // the page is taller than its view
  settle();
  QScrollArea* page = nullptr;
  for (QWidget* up = drive->parentWidget(); up != nullptr && page == nullptr; up = up->parentWidget())
    page = qobject_cast<QScrollArea*>(up);
  ASSERT_NE(page, nullptr);
  ASSERT_GT(page->verticalScrollBar()->maximum(), 0);
  page->verticalScrollBar()->setValue(0);
  const auto before = lab();
  for (const int delta : {-120, 120, -120}) {
    const QPointF at(drive->width() / 2.0, drive->height() / 2.0);
    QWheelEvent notch(at, drive->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&notch); // only the window system's wheel events go on to parents
    QCoreApplication::instance()->notify(drive, &notch); // sendEvent would make it a synthetic one
  }
  settle();
  EXPECT_EQ(lab().drive, before.drive);
  EXPECT_GT(page->verticalScrollBar()->value(), 0);
}

TEST_F(LabConsoleTest, DriveAndTrimSlidersWriteThroughTheInstrument) {
  auto* drive = find<QSlider>("Ram command");
  auto* trim = find<QSlider>("Mechanical trim");
  ASSERT_NE(drive, nullptr);
  ASSERT_NE(trim, nullptr);
  drive->setValue(250); // as a drag does
  trim->setValue(1000);
  settle();
  EXPECT_FLOAT_EQ(lab().drive[4], 0.25f);
  EXPECT_FLOAT_EQ(lab().trim[4], 1.0f);
  EXPECT_EQ(drive->accessibleDescription(), "25%");
  EXPECT_EQ(trim->accessibleDescription(), "100%");

  instrument->setDrive(4, 0.6); // from elsewhere: the slider follows without writing back
  settle();
  EXPECT_EQ(drive->value(), 600);
  EXPECT_EQ(drive->accessibleDescription(), "60%");
}

TEST_F(LabConsoleTest, BypassSwitchOpensTheStationOrTheRejectChute) {
  const struct {
    int64_t station;
    const char* status;
  } cases[] = {{4, "Bypass open"}, {7, "Reject chute open"}};
  for (const auto& c : cases) {
    instrument->labSelected = c.station;
    settle();
    click("Bypass station");
    EXPECT_TRUE(lab().bypass[std::size_t(c.station)]);
    EXPECT_EQ(text(*console, "status"), c.status);
    EXPECT_TRUE(find("Bypass station")->isChecked());
  }
}

TEST_F(LabConsoleTest, StrongestContributionOpensItsCouplingOnTheCouplingsPage) {
  const auto [station, contribution] = WorkcellsPage::strongestIncoming(lab(), 4);
  ASSERT_GT(std::fabs(contribution), 0.0001f);
  click(lab::stationName(station) + " " + QString::asprintf("%+.2f", double(contribution)));
  EXPECT_EQ(console->editState().source.get(), station);
  EXPECT_EQ(console->editState().tab.get(), LabTab::couplings);
  EXPECT_EQ(instrument->labSelected.get(), 4);
}

// The window has a repaint due whenever the laboratory runs (the 3-D view's frames): a label that a
// refresh gives a longer text is drawn by that repaint, and must have its room for it by then.
TEST_F(LabConsoleTest, TheStrongestContributionsNameIsDrawnWholeTheFirstTimeItChanges) {
  // Into the forming press: from the hydraulic bank, then from the induction coupler, a longer name.
  const int64_t shorter = 1, longer = 6;
  auto* name = console->findChild<QLabel*>("strongestName");
  ASSERT_NE(name, nullptr);
  instrument->setLink(longer, 4, 0.0);
  instrument->setLink(shorter, 4, 0.9);
  settle();
  ASSERT_EQ(name->text(), lab::stationName(shorter));
  ASSERT_LT(name->fontMetrics().horizontalAdvance(name->text()),
            name->fontMetrics().horizontalAdvance(lab::stationName(longer)));

  FirstPaint frame(*name);
  console->update(); // the repaint that is due
  instrument->setLink(shorter, 4, 0.0);
  instrument->setLink(longer, 4, 0.9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.painted; }, 10000));
  EXPECT_EQ(frame.text, lab::stationName(longer));
  EXPECT_GE(frame.width, name->fontMetrics().horizontalAdvance(frame.text));
}

TEST_F(LabConsoleTest, NudgesMoveTheStationUntilAnotherStandsTooClose) {
  for (int i = 0; i < 10; ++i) click("Move right along X");
  EXPECT_EQ(text(*console, "position"), "x 1.00   z 0.00");
  for (int i = 0; i < 10; ++i) click("Move left along X");

  // Station 3 stands at z −4.9: the station stops once it would come closer than 2.7.
  instrument->moveLab(4, glm::vec3(0.0f, 3.1f, -2.0f));
  for (int i = 0; i < 4; ++i) click("Move back along Z");
  const auto kept = lab().positions;
  EXPECT_NEAR(kept[4].z, -2.2f, 0.001f);
  click("Move back along Z");
  EXPECT_EQ(lab().positions, kept);
  EXPECT_EQ(text(*console, "position"),
            QString::asprintf("x %.2f   z %.2f", double(kept[4].x), double(kept[4].z)));
  click("Move forward along Z");
  EXPECT_NEAR(lab().positions[4].z, -2.1f, 0.001f);
}

} // namespace vantorel::testing
