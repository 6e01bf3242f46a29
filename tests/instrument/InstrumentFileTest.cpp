/*
 * Tests saving experiments to files and opening them again, with the save and open panels faked by
 * the fixture's dialogs and each test working in its own temporary folder. A save has to produce
 * the text that CheckpointCodec::encode gives for the instrument's checkpoint. A failed save has
 * to leave the named file and the folder as they were and raise the save alert.
 * InstrumentRefusalTest saves a changed instrument once as a JSON document, breaks one key per
 * case, and opens the result in a second instrument, which must show the open alert and keep its
 * snapshot unchanged. Accepted variants must open with no alert.
 */
#include "instrument/CheckpointCodec.hpp"
#include "instrument/VantorelCheckpoint.hpp"
#include "tests/instrument/InstrumentSupport.hpp"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantorel::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every refused open must carry this alert title.
constexpr const char* openTitle = "Couldn’t open this experiment";
// Every failed save must carry this alert title.
constexpr const char* saveTitle = "Couldn’t save this experiment";

class InstrumentFileTest : public InstrumentTest {
protected:
  fs::path folder;

  // The folder name combines the process id and the test name, so concurrent runs and separate
  // tests never share files; anything left from an earlier run is removed first.
  void SetUp() override {
    folder = fs::temp_directory_path() / ("vantorel-file-" + std::to_string(::getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Binary mode keeps the bytes exactly as written, so texts can be compared byte for byte.
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Truncation means a shorter text fully replaces a longer earlier one.
  static void write(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
  }

  // Saves the instrument's experiment through the save panel; returns the file's text.
  std::string save(Instrument& in, const std::string& name = "saved.vantorel") {
    // The faked save panel answers with this path, so saveExperiment writes there without
    // prompting.
    dialogs.saveResult = folder / name;
    in.saveExperiment();
    return read(folder / name);
  }
  void open(Instrument& in, const std::string& text, const std::string& name = "opened.vantorel") {
    write(folder / name, text);
    // restore opens the path directly and skips the open panel.
    in.restore(folder / name);
  }

  // An instrument moved away from its start-up state in every setting a file carries.
  void changeEverything(Instrument& in) {
    // Frames run before the settings change, so the saved model has state from the earlier circuit
    // as well.
    for (int k = 0; k < 30; ++k) in.frame(1.0 / 60.0);
    in.topology = 1;
    in.tuning = 0.31;
    in.servoOn = true;
    in.feedback = 0.8;
    in.patch = VantorelPatch{4, 5, 3, 2};
    // Further frames let the changed circuit act on the model before it is saved.
    for (int k = 0; k < 200; ++k) in.frame(1.0 / 60.0);
    in.powerOn = false;
    in.speed = 2.0;
    in.running = false;
    in.selected = 5;
    in.trails = false;
    in.returnFeed = false;
    // inspectProduct selects station 7, so labSelected has to be set after it for the value 2 to
    // stick.
    in.inspectProduct(1);
    in.labSelected = 2;
    // A seed above 2^53 has no exact double, so this catches any path that routes the seed through
    // a floating-point number.
    internals(in).model.seed = std::numeric_limits<uint64_t>::max() - 4; // above 2^53
  }
};

// Saving and opening

TEST_F(InstrumentFileTest, SaveThenOpenRestoresModelsSettingsAndSelections) {
  // Every setting in the file is checked, then encode shows that nothing else the file carries
  // differs.
  Instrument& source = *instrument;
  changeEverything(source);
  const std::string text = save(source);
  ASSERT_FALSE(text.empty());
  EXPECT_TRUE(dialogs.alerts.empty());

  // The target is moved away in every way a restore has to undo: frames run, workspace and camera
  // switched, trace and follow started.
  const auto target = makeInstrument();
  for (int k = 0; k < 100; ++k) target->frame(1.0 / 60.0);
  target->switchWorkspace();
  target->switchCamera();
  target->tracePulse();
  target->followMaterial();
  const int64_t revision = target->labRevision.get();
  const double fps = internals(*target).frameEstimate;
  target->restore(folder / "saved.vantorel");
  EXPECT_TRUE(dialogs.alerts.empty());

  EXPECT_EQ(target->model(), source.model());
  EXPECT_EQ(target->model().seed, std::numeric_limits<uint64_t>::max() - 4);
  EXPECT_EQ(target->lab(), source.lab());
  EXPECT_EQ(target->servoOn.get(), true);
  // The model stores float, so 0.31 comes back as the double of 0.31f.
  EXPECT_EQ(target->tuning.get(), double(0.31f));
  EXPECT_EQ(target->feedback.get(), double(0.8f));
  EXPECT_EQ(target->topology.get(), 1);
  EXPECT_EQ(target->patch.get(), (VantorelPatch{4, 5, 3, 2}));
  EXPECT_EQ(target->powerOn.get(), false);
  EXPECT_EQ(target->speed.get(), 2.0);
  EXPECT_EQ(target->running.get(), false);
  EXPECT_EQ(target->selected.get(), 5);
  EXPECT_EQ(target->trails.get(), false);
  EXPECT_EQ(target->returnFeed.get(), false);
  EXPECT_EQ(target->labMode.get(), true);
  EXPECT_EQ(target->labSelected.get(), 2);
  EXPECT_EQ(target->specimenIndex.get(), std::optional<int64_t>(1));
  // Everything the file carries, bit for bit.
  EXPECT_EQ(CheckpointCodec::encode(target->checkpoint()), text);

  // Lists restart with one row, traces end, the camera is home in the restored workspace.
  ASSERT_EQ(target->samples().size(), 1u);
  ASSERT_EQ(target->labSamples().size(), 1u);
  EXPECT_EQ(target->samples()[0], target->sample());
  EXPECT_EQ(target->labSamples()[0], target->labSample());
  EXPECT_FALSE(target->tracing.get());
  EXPECT_FALSE(target->tracedPacket());
  EXPECT_FALSE(target->trackedMaterialID.get());
  EXPECT_EQ(target->camera(), VantorelCamera::laboratoryHome());
  EXPECT_EQ(target->cameraMode.get(), 0);
  // A restore drops both stored workspace cameras.
  EXPECT_FALSE(target->lastLabCamera() || target->lastOpticalCamera());
  EXPECT_EQ(target->remainder(), 0.0);
  // Readings are rebuilt from the restored model while keeping the frame estimate read before the
  // restore.
  EXPECT_EQ(target->stats.get(), Readings(target->model(), fps));
  // Opening republishes the laboratory exactly once.
  EXPECT_EQ(target->labRevision.get(), revision + 1);
  EXPECT_EQ(target->frameEstimate(), fps);
}

TEST_F(InstrumentFileTest, OpeningTheOpticalWorkspaceTakesItsHomePose) {
  instrument->switchWorkspace();
  ASSERT_FALSE(instrument->labMode.get());
  save(*instrument);
  const auto target = makeInstrument();
  target->switchCamera();
  target->restore(folder / "saved.vantorel");
  EXPECT_FALSE(target->labMode.get());
  EXPECT_EQ(target->camera(), VantorelCamera::opticalHome());
  EXPECT_EQ(target->cameraMode.get(), 0);
}

// 2^53 + 1 is the first integer a double cannot hold, and the uint64_t maximum is the largest seed
// possible; each has to appear as exact decimal digits and survive a second save unchanged.
TEST_F(InstrumentFileTest, ASeedAbove2To53SurvivesOpenAndSaveAgain) {
  for (const uint64_t seed : {(uint64_t(1) << 53) + 1, std::numeric_limits<uint64_t>::max()}) {
    internals(*instrument).model.seed = seed;
    const std::string first = save(*instrument, "first.vantorel");
    EXPECT_NE(first.find("\"seed\":" + std::to_string(seed)), std::string::npos);
    const auto other = makeInstrument();
    other->restore(folder / "first.vantorel");
    EXPECT_EQ(other->model().seed, seed);
    EXPECT_EQ(save(*other, "second.vantorel"), first);
  }
}

// The default file name follows the shown workspace. inspectedProductID is written only while a
// product is inspected, and the fresh instrument has none.
TEST_F(InstrumentFileTest, SavePanelAndFileKeys) {
  save(*instrument);
  ASSERT_EQ(dialogs.saveRequests.size(), 1u);
  EXPECT_EQ(dialogs.saveRequests[0].defaultName, "Material laboratory.vantorel");
  EXPECT_EQ(dialogs.saveRequests[0].type.extensions, std::vector<std::string>{"vantorel"});
  instrument->switchWorkspace();
  const json file = json::parse(save(*instrument));
  EXPECT_EQ(dialogs.saveRequests[1].defaultName, "Optical experiment.vantorel");

  // Both saves come from the current format, 2.
  EXPECT_EQ(file["format"], 2);
  for (const char* key : {"machine", "speed", "running", "trails", "selected", "material",
                          "materialWorkspace", "materialStation", "returnFeed"})
    EXPECT_TRUE(file.contains(key)) << key;
  EXPECT_FALSE(file.contains("inspectedProductID"));
  EXPECT_EQ(file["materialWorkspace"], false);

  instrument->inspectProduct(0);
  EXPECT_EQ(json::parse(save(*instrument))["inspectedProductID"], instrument->lab().products[0].id);
}

TEST_F(InstrumentFileTest, OpenPanelOffersExperimentAndJSONFiles) {
  // A file saved with a .json name is opened through the panel's second file type.
  save(*instrument, "panel.json");
  const auto other = makeInstrument();
  // selected is set to 0 first, so reading 1 afterwards shows the file's value was adopted.
  other->selected = 0;
  dialogs.openResult = folder / "panel.json";
  other->loadExperiment();
  ASSERT_EQ(dialogs.openRequests.size(), 1u);
  ASSERT_EQ(dialogs.openRequests[0].size(), 2u);
  EXPECT_EQ(dialogs.openRequests[0][0].extensions, std::vector<std::string>{"vantorel"});
  EXPECT_EQ(dialogs.openRequests[0][1].extensions, std::vector<std::string>{"json"});
  EXPECT_EQ(other->selected.get(), 1);
  EXPECT_TRUE(dialogs.alerts.empty());
}

// Resetting the optional results makes both faked panels answer as cancelled; nothing may change,
// no alert may appear and no file may be written.
TEST_F(InstrumentFileTest, CancelledPanelsChangeNothing) {
  const Instrument::Snapshot before = instrument->snapshot();
  dialogs.saveResult.reset();
  dialogs.openResult.reset();
  instrument->saveExperiment();
  instrument->loadExperiment();
  EXPECT_EQ(instrument->snapshot(), before);
  EXPECT_TRUE(dialogs.alerts.empty());
  EXPECT_TRUE(fs::is_empty(folder));
}

// Failed saves

TEST_F(InstrumentFileTest, ANonFiniteNumberIsRefusedAndNothingIsWritten) {
  // An existing file at the target shows that a refused save leaves it untouched.
  write(folder / "kept.vantorel", "the old file");
  internals(*instrument).lab.shafts[3] = std::numeric_limits<float>::infinity();
  const Instrument::Snapshot before = instrument->snapshot();
  dialogs.saveResult = folder / "kept.vantorel";
  instrument->saveExperiment();
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].title, saveTitle);
  EXPECT_NE(dialogs.alerts[0].text.find("material.shafts[3]"), std::string::npos) << dialogs.alerts[0].text;
  EXPECT_EQ(dialogs.alerts[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(read(folder / "kept.vantorel"), "the old file");
  // A single entry in the folder means no temporary file was left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_EQ(instrument->snapshot(), before);
}

// Speeds accepted are 0.5, 1 and 2, nodes 0 to 5 and stations 0 to 7. The alert text must begin
// with the given reason, which rfind at position 0 checks.
TEST_F(InstrumentFileTest, AStateTheReaderWouldRefuseIsNotWritten) {
  // The settings take any value and the patch reaches the model unchecked; a file of such a state
  // would be refused as damaged when opened, so the save says why and writes nothing.
  struct Case {
    std::function<void(Instrument&)> change;
    std::string reason;
  };
  const std::vector<Case> cases{
      {[](Instrument& in) {
         in.patch = VantorelPatch{0, 0, 0, 0};
       },
       "The optical bench holds a state"},
      {[](Instrument& in) { in.speed = 1.5; }, "The speed 1.5 is not 0.5, 1 or 2."},
      {[](Instrument& in) { in.speed = 0.25; }, "The speed 0.25 is not"},
      {[](Instrument& in) { in.selected = 6; }, "The selected node 6 is no node"},
      {[](Instrument& in) { in.selected = -1; }, "The selected node -1 is no node"},
      {[](Instrument& in) { in.labSelected = 8; }, "The selected station 8 is no station"},
      {[](Instrument& in) { internals(in).lab.stock[0] += 1; }, "The laboratory holds a state"},
  };
  // Each case uses a fresh instrument and a fresh copy of the old file.
  for (const Case& c : cases) {
    write(folder / "kept.vantorel", "the old file");
    const auto in = makeInstrument();
    c.change(*in);
    const Instrument::Snapshot before = in->snapshot();
    dialogs.alerts.clear();
    dialogs.saveResult = folder / "kept.vantorel";
    in->saveExperiment();
    ASSERT_EQ(dialogs.alerts.size(), 1u) << c.reason;
    EXPECT_EQ(dialogs.alerts[0].title, saveTitle);
    EXPECT_EQ(dialogs.alerts[0].text.rfind(c.reason, 0), 0u) << dialogs.alerts[0].text;
    EXPECT_EQ(read(folder / "kept.vantorel"), "the old file") << c.reason;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << c.reason;
    EXPECT_EQ(in->snapshot(), before) << c.reason;
  }
}

// A save through a symbolic link writes into the file the link names: the link stays a link, the
// target keeps its owner-only permissions, and the folder still holds two entries.
TEST_F(InstrumentFileTest, ASaveKeepsALinkAndThePermissionsOfTheFileItNames) {
  write(folder / "kept.vantorel", "old");
  fs::permissions(folder / "kept.vantorel", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("kept.vantorel", folder / "link.vantorel");
  const std::string text = save(*instrument, "link.vantorel");
  EXPECT_EQ(text, CheckpointCodec::encode(instrument->checkpoint()));
  EXPECT_TRUE(fs::is_symlink(folder / "link.vantorel"));
  EXPECT_EQ(fs::status(folder / "kept.vantorel").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  EXPECT_TRUE(dialogs.alerts.empty());
}

// The failed rename must leave the folder's contents as they were, with its inner folder and no
// temporary file. A path inside a missing folder fails too. After that, a save over an ordinary
// existing file replaces its contents whole.
TEST_F(InstrumentFileTest, AFailedWriteLeavesTheTargetAsItWas) {
  // A folder cannot be replaced by a file: the rename fails after the temporary file was written.
  fs::create_directories(folder / "taken.vantorel" / "inside");
  const Instrument::Snapshot before = instrument->snapshot();
  dialogs.saveResult = folder / "taken.vantorel";
  instrument->saveExperiment();
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  EXPECT_EQ(dialogs.alerts[0].title, saveTitle);
  EXPECT_FALSE(dialogs.alerts[0].text.empty());
  EXPECT_TRUE(fs::is_directory(folder / "taken.vantorel" / "inside"));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  // A parent folder that does not exist is a second way for a save to fail.
  dialogs.saveResult = folder / "missing" / "file.vantorel";
  instrument->saveExperiment();
  ASSERT_EQ(dialogs.alerts.size(), 2u);
  EXPECT_EQ(dialogs.alerts[1].title, saveTitle);
  EXPECT_EQ(instrument->snapshot(), before);

  // A save over an existing file replaces it whole.
  write(folder / "old.vantorel", "old");
  dialogs.saveResult = folder / "old.vantorel";
  instrument->saveExperiment();
  EXPECT_EQ(read(folder / "old.vantorel"), CheckpointCodec::encode(instrument->checkpoint()));
}

// A FIFO and a file without owner write permission are both refused with the save alert, which
// names the file. Afterwards the FIFO is still a FIFO, the locked file still holds its text, and
// no extra entry appears.
TEST_F(InstrumentFileTest, APipeOrALockedFileIsRefusedWithTheSaveAlert) {
  ASSERT_EQ(::mkfifo((folder / "pipe.vantorel").c_str(), 0644), 0);
  write(folder / "locked.vantorel", "old");
  fs::permissions(folder / "locked.vantorel", fs::perms::owner_read | fs::perms::group_read);
  const Instrument::Snapshot before = instrument->snapshot();
  for (const char* name : {"pipe.vantorel", "locked.vantorel"}) {
    dialogs.alerts.clear();
    dialogs.saveResult = folder / name;
    instrument->saveExperiment();
    ASSERT_EQ(dialogs.alerts.size(), 1u) << name;
    EXPECT_EQ(dialogs.alerts[0].title, saveTitle) << name;
    EXPECT_NE(dialogs.alerts[0].text.find(name), std::string::npos) << dialogs.alerts[0].text;
  }
  EXPECT_EQ(fs::symlink_status(folder / "pipe.vantorel").type(), fs::file_type::fifo);
  EXPECT_EQ(read(folder / "locked.vantorel"), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  EXPECT_EQ(instrument->snapshot(), before);
}

// Refusals: every one shows the open alert and leaves the Instrument exactly as it was.

struct Broken {
  // Labels the case in failure output.
  std::string name;
  // Edits the parsed valid document into the broken form.
  std::function<void(json&)> change;
  // When empty, the alert must equal CorruptFileError's text exactly; otherwise it only has to
  // contain this part.
  std::string message; // a part of the alert's text; empty: the file-corrupt description
};

// The changed instrument saves once in SetUp; every case then edits a copy of that document and
// opens it in a second instrument, other.
class InstrumentRefusalTest : public InstrumentFileTest {
protected:
  json valid;

  void SetUp() override {
    InstrumentFileTest::SetUp();
    changeEverything(*instrument);
    // The saved text is parsed once; each case works on a copy, so edits never accumulate.
    valid = json::parse(save(*instrument, "valid.vantorel"));
    // The instrument that refuses is not the one that saved: a refusal must not adopt anything.
    other = makeInstrument();
    // other has run frames and is tracing, so any state it adopted from a refused file would show
    // in its snapshot.
    for (int k = 0; k < 10; ++k) other->frame(1.0 / 60.0);
    other->tracePulse();
  }

  // Opens the unedited document first, so a refusal can only come from a case's own edit, not from
  // the base file.
  void expectRefused(const std::vector<Broken>& cases) {
    expectAccepted({{"the file as saved", [](json&) {}, ""}});
    // Away from the file's state, so that anything adopted from a refused file would show.
    for (int k = 0; k < 10; ++k) other->frame(1.0 / 60.0);
    // The workspace switch and a new trace move other away from the state it just opened.
    other->switchWorkspace();
    other->tracePulse();
    const std::string corrupt = CorruptFileError().what();
    for (const Broken& c : cases) {
      json document = valid;
      c.change(document);
      const Instrument::Snapshot before = other->snapshot();
      const std::size_t alerts = dialogs.alerts.size();
      // dump re-serializes the edited document, which is then opened through a file in the folder.
      open(*other, document.dump());
      ASSERT_EQ(dialogs.alerts.size(), alerts + 1) << c.name;
      EXPECT_EQ(dialogs.alerts.back().title, openTitle) << c.name;
      const std::string& text = dialogs.alerts.back().text;
      if (c.message.empty())
        EXPECT_EQ(text, corrupt) << c.name;
      else
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
      // The full snapshot has to match: a refusal may adopt no part of the file.
      EXPECT_TRUE(other->snapshot() == before) << c.name << ": the instrument changed";
    }
  }
  // Each variant must open without any alert; alerts are cleared between cases, so each check sees
  // only its own.
  void expectAccepted(const std::vector<Broken>& cases) {
    dialogs.alerts.clear();
    for (const Broken& c : cases) {
      json document = valid;
      c.change(document);
      open(*other, document.dump());
      EXPECT_TRUE(dialogs.alerts.empty()) << c.name << ": " << dialogs.alerts.back().text;
      dialogs.alerts.clear();
    }
  }

  std::unique_ptr<Instrument> other;
};

// Files that fail before any decoding. The expected messages are system error texts, except that a
// FIFO, a device and a file of 536870913 bytes (512 MiB plus one) are all refused as too large.
TEST_F(InstrumentRefusalTest, FilesThatCannotBeRead) {
  struct Case {
    std::string name;
    std::function<fs::path()> make;
    std::string message;
  };
  const std::vector<Case> cases{
      {"missing", [&] { return folder / "none.vantorel"; }, "No such file or directory"},
      {"a folder",
       [&] {
         fs::create_directories(folder / "folder.vantorel");
         return folder / "folder.vantorel";
       },
       "Is a directory"},
      {"a pipe without a writer",
       [&] {
         ::mkfifo((folder / "pipe.vantorel").c_str(), 0600);
         return folder / "pipe.vantorel";
       },
       "File too large"},
      {"one byte above 512 MiB",
       [&] {
         // resize_file extends the empty file with zero bytes up to one byte past the limit.
         write(folder / "large.vantorel", "");
         fs::resize_file(folder / "large.vantorel", 536870913);
         return folder / "large.vantorel";
       },
       "File too large"},
      {"a device", [] { return fs::path("/dev/zero"); }, "File too large"},
      {"empty",
       [&] {
         write(folder / "empty.vantorel", "");
         return folder / "empty.vantorel";
       },
       "not valid JSON"},
      {"an experiment followed by a NUL byte and more",
       [&] {
         // A complete experiment followed by a NUL byte is refused, and the JSON error names the
         // NUL character rather than accepting the leading document.
         write(folder / "nul.vantorel", save(*instrument) + std::string(1, '\0') + "not json {{{");
         return folder / "nul.vantorel";
       },
       "is a NUL character"},
  };
  for (const Case& c : cases) {
    const fs::path path = c.make();
    const Instrument::Snapshot before = other->snapshot();
    const std::size_t alerts = dialogs.alerts.size();
    other->restore(path);
    ASSERT_EQ(dialogs.alerts.size(), alerts + 1) << c.name;
    EXPECT_EQ(dialogs.alerts.back().title, openTitle);
    EXPECT_NE(dialogs.alerts.back().text.find(c.message), std::string::npos)
        << c.name << ": " << dialogs.alerts.back().text;
    // Every unreadable-file case must also leave other unchanged.
    EXPECT_TRUE(other->snapshot() == before) << c.name;
  }
}

TEST_F(InstrumentRefusalTest, AFileASaveLeftDamagedNamesTheCopyOfItsEarlierContents) {
  // A save writing into a file of another user's that was killed midway leaves the file damaged and its
  // earlier contents in a copy of the saver's beside it: the open alert names the copy, and when it was
  // made, where the file is there and damaged, and nothing else that lies there under a copy's name. A
  // file that is missing, cannot be read or is too large is no file such a save left. Of the saver's
  // copies, only one that would itself open is named, the latest: a second save killed in a row copies
  // what the first left of the file.
  const std::string whole = save(*instrument, "whole.vantorel");
  // Half a saved file is cut off mid-document, so it no longer parses as JSON.
  const std::string damaged = whole.substr(0, whole.size() / 2);
  json breaking = valid;
  // format 0 still parses and decodes but breaks the file rules, which makes it a damaged file of
  // a second kind.
  breaking["format"] = 0;
  const std::string broken = breaking.dump(); // decodes, but breaks the file's rules
  // The two copy names share the file's name and one suffix pattern and differ only in the parts
  // after it.
  const std::string copyName = "shared.vantorel.before-save-4242-00c0ffee00c0ffee";
  const std::string earlierName = "shared.vantorel.before-save-4241-0123456789abcdef";
  // Builds a time_t from local calendar fields; tm_isdst -1 lets mktime settle daylight saving
  // itself, so the alert's local date and minute match the fields given.
  const auto localTime = [](int year, int month, int day, int hour, int minute) {
    std::tm moment{};
    moment.tm_year = year - 1900;
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = hour;
    moment.tm_min = minute;
    moment.tm_isdst = -1;
    return std::mktime(&moment);
  };
  // The two copy timestamps; late belongs to the latest copy and early to the earlier one.
  const std::time_t late = localTime(2026, 12, 17, 4, 35), early = localTime(2026, 12, 16, 22, 10);
  // The sentence the open alert appends when it names a copy, with the copy's name and the time it
  // was made.
  const auto naming = [](const std::string& name, const std::string& when) {
    return " An earlier version of it, kept by a save of yours that did not finish (" + when + "), is in “" +
           name + "”: copy it into the file to recover it.";
  };
  const std::string named = naming(copyName, "on 2026-12-17 at 04:35");
  const std::string namedEarlier = naming(earlierName, "on 2026-12-16 at 22:10");
  // Turns a byte string into a maker that writes it to any path, so the same content can be placed
  // both in the shared folder and alone.
  const auto text = [](const std::string& bytes) {
    return [bytes](const fs::path& path) { write(path, bytes); };
  };
  struct Copy {
    std::string name;
    std::string bytes;
    // Only 0600 copies count as a save's own, so 0644 and 0000 copies are never named.
    mode_t mode; // a save's are 0600
    // Set as both the access time and the modification time.
    std::time_t made;
  };
  // The latest copy, holding the bytes given.
  const auto kept = [&](const std::string& bytes, mode_t mode = 0600) {
    return std::vector<Copy>{{copyName, bytes, mode, late}};
  };
  // The latest copy, holding the bytes given, and an earlier one holding the whole file.
  const auto keptAfterWhole = [&](const std::string& bytes) {
    return std::vector<Copy>{{copyName, bytes, 0600, late}, {earlierName, whole, 0600, early}};
  };
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make; // the file's
    std::vector<Copy> copies;                  // what lies beside it
    bool throughLink;                          // the file is opened through a link in another folder
    // Empty means the alert must equal the plain refusal.
    std::string told;                          // what the alert adds to the refusal; "opened": no alert
  };
  // A copy is named only when the file exists, can be read, is within the size limit and is
  // refused, and the copy is 0600 and would itself open. Among such copies, the latest one that
  // would open is named.
  const std::vector<Case> cases{
      {"a damaged file with a copy beside it", text(damaged), kept(whole), false, named},
      {"the same, opened through a link", text(damaged), kept(whole), true, named},
      {"a damaged file with no copy beside it", text(damaged), {}, false, ""},
      {"a copy the user may not read", text(damaged), kept(whole, 0000), false, ""},
      {"a copy others may read, which no save makes", text(damaged), kept(whole, 0644), false, ""},
      {"a file that decodes but breaks the file's rules, with a copy beside it", text(broken), kept(whole),
       false, named},
      {"a whole file with a copy beside it", text(whole), kept(whole), false, "opened"},
      {"a missing file with a copy beside it", [](const fs::path&) {}, kept(whole), false, ""},
      {"a file above 512 MiB with a copy beside it",
       [](const fs::path& path) {
         write(path, "");
         fs::resize_file(path, 536870913);
       },
       kept(whole), false, ""},
      {"an unreadable file with a copy beside it",
       [&](const fs::path& path) {
         write(path, damaged);
         fs::permissions(path, fs::perms::none);
       },
       kept(whole), false, ""},
      {"a folder in the file's place with a copy beside it",
       [](const fs::path& path) { fs::create_directory(path); }, kept(whole), false, ""},
      {"a damaged file whose copy is damaged too", text(damaged), kept(damaged), false, ""},
      {"a damaged file whose copy breaks the file's rules", text(damaged), kept(broken), false, ""},
      {"a damaged file whose latest copy is damaged, an earlier one whole", text(damaged),
       keptAfterWhole(damaged), false, namedEarlier},
      {"a damaged file whose latest copy breaks the file's rules, an earlier one whole", text(damaged),
       keptAfterWhole(broken), false, namedEarlier},
      {"a damaged file with two whole copies", text(damaged), keptAfterWhole(whole), false, named},
  };
  for (const Case& c : cases) {
    // Root may read any file.
    const bool unreadableCopy =
        std::any_of(c.copies.begin(), c.copies.end(), [](const Copy& copy) { return copy.mode == 0000; });
    // Root may read any file, so the cases that rely on an unreadable file or copy are skipped
    // when running as root.
    if ((unreadableCopy || c.name.starts_with("an unreadable")) && ::geteuid() == 0) continue;
    // All three folders are rebuilt for each case, so no copy from an earlier case lies beside the
    // file.
    fs::remove_all(folder / "shared");
    fs::remove_all(folder / "links");
    fs::remove_all(folder / "alone");
    fs::create_directories(folder / "shared");
    fs::create_directories(folder / "links");
    fs::create_directories(folder / "alone");
    // The file is made at the shared path before its copies are laid beside it.
    c.make(folder / "shared" / "shared.vantorel");
    for (const Copy& copy : c.copies) {
      const fs::path at = folder / "shared" / copy.name;
      write(at, copy.bytes);
      ::chmod(at.c_str(), copy.mode);
      const timespec times[2] = {{copy.made, 0}, {copy.made, 0}};
      // Modification times set here are what decide which copy is the latest and what the alert
      // prints.
      ASSERT_EQ(::utimensat(AT_FDCWD, at.c_str(), times, 0), 0) << c.name;
    }
    fs::path path = folder / "shared" / "shared.vantorel";
    // The link sits in another folder, so copies can only be found beside the file the link points
    // to.
    if (c.throughLink) {
      fs::create_symlink(path, folder / "links" / "mine.vantorel");
      path = folder / "links" / "mine.vantorel";
    }
    // The same file alone in a folder gives the refusal itself.
    dialogs.alerts.clear();
    // The same file with nothing beside it gives the plain refusal text that the shared open must
    // begin with or equal.
    c.make(folder / "alone" / "shared.vantorel");
    other->restore(folder / "alone" / "shared.vantorel");
    // An empty string stands for no alert; the assertion further down requires an alert for every
    // case that is not opened.
    const std::string refusal = dialogs.alerts.empty() ? "" : dialogs.alerts.back().text;
    dialogs.alerts.clear();
    other->restore(path);
    // The shared folder is set to owner_all before the next case removes and rebuilds it.
    fs::permissions(folder / "shared", fs::perms::owner_all);
    if (c.told == "opened") {
      EXPECT_TRUE(dialogs.alerts.empty()) << c.name << ": " << dialogs.alerts.back().text;
      continue;
    }
    ASSERT_EQ(dialogs.alerts.size(), 1u) << c.name;
    EXPECT_EQ(dialogs.alerts[0].title, openTitle) << c.name;
    ASSERT_FALSE(refusal.empty()) << c.name;
    const std::string& alert = dialogs.alerts[0].text;
    if (c.told.empty()) {
      EXPECT_EQ(alert, refusal) << c.name;
      continue;
    }
    // The refusal, ended as a sentence where it was not, and then the copy named.
    ASSERT_TRUE(alert.starts_with(refusal) && alert.ends_with(c.told)) << c.name << ": " << alert;
    const std::string between = alert.substr(refusal.size(), alert.size() - refusal.size() - c.told.size());
    EXPECT_TRUE(between.empty() || between == ".") << c.name << ": " << alert;
    EXPECT_TRUE(alert.substr(0, alert.size() - c.told.size()).ends_with(".")) << c.name << ": " << alert;
  }
}

// Exactly 536870912 bytes, which is 512 MiB, passes the size check. The file is then read, and its
// zero bytes are refused as JSON.
TEST_F(InstrumentRefusalTest, AFileOfExactly512MiBPassesTheSizeCheck) {
  write(folder / "limit.vantorel", "");
  fs::resize_file(folder / "limit.vantorel", 536870912);
  other->restore(folder / "limit.vantorel");
  ASSERT_EQ(dialogs.alerts.size(), 1u);
  // It is read, and then refused because zero bytes are no JSON.
  EXPECT_NE(dialogs.alerts[0].text.find("not valid JSON"), std::string::npos) << dialogs.alerts[0].text;
}

// Decoding errors name the offending key path and the type or range expected, such as
// machine.particles[0].energy or material.stock needing 3 entries.
TEST_F(InstrumentRefusalTest, FilesThatDoNotDecode) {
  expectRefused({
      {"an array", [](json& d) { d = json::parse("[\"x\"]"); }, "must be an object"},
      {"a number", [](json& d) { d = 5; }, "must be an object"},
      {"required key missing", [](json& d) { d["machine"].erase("serial"); },
       "“machine” has no key “serial”"},
      {"required null", [](json& d) { d["running"] = nullptr; }, "“running” must be true or false, not null"},
      {"wrong type", [](json& d) { d["machine"]["particles"][0]["energy"] = true; },
       "machine.particles[0].energy"},
      {"string value", [](json& d) { d["selected"] = "1"; }, "“selected” must not be a string"},
      {"fraction in an integer", [](json& d) { d["selected"] = 1.5; }, "is not a whole number"},
      {"seed above 64 bits", [](json& d) { d["machine"]["seed"] = 18446744073709551616.0; }, "machine.seed"},
      {"negative serial", [](json& d) { d["machine"]["serial"] = -1; }, "machine.serial"},
      {"float beyond 32 bits", [](json& d) { d["material"]["drive"][0] = 1e39; }, "material.drive[0]"},
      {"short array", [](json& d) { d["material"]["stock"].erase(0); },
       "“material.stock” must have 3 entries"},
      {"optional key of the wrong type", [](json& d) { d["returnFeed"] = 1; }, "returnFeed"},
      {"installed of the wrong type", [](json& d) { d["material"]["installed"] = json::array(); },
       "material.installed"},
      {"two components", [](json& d) { d["material"]["products"][0]["components"].erase(2); }, "components"},
  });
}

// Every broken file here gets the generic corrupt-file text. Format 2 needs a laboratory and a
// station from 0 to 7, speed must be 0.5, 1 or 2, and selected must be a node from 0 to 5.
TEST_F(InstrumentRefusalTest, FilesThatBreakTheFileRules) {
  expectRefused({
      {"format 0", [](json& d) { d["format"] = 0; }, ""},
      {"format 3", [](json& d) { d["format"] = 3; }, ""},
      {"format 1 with a laboratory", [](json& d) { d["format"] = 1; }, ""},
      {"format 2 without a laboratory", [](json& d) { d.erase("material"); }, ""},
      {"format 2 with a null laboratory", [](json& d) { d["material"] = nullptr; }, ""},
      {"format 2 without a station", [](json& d) { d.erase("materialStation"); }, ""},
      {"station 8", [](json& d) { d["materialStation"] = 8; }, ""},
      {"station -1", [](json& d) { d["materialStation"] = -1; }, ""},
      {"speed 1.5", [](json& d) { d["speed"] = 1.5; }, ""},
      {"speed 0.25", [](json& d) { d["speed"] = 0.25; }, ""},
      {"speed 0", [](json& d) { d["speed"] = 0; }, ""},
      {"selected 6", [](json& d) { d["selected"] = 6; }, ""},
      {"selected -1", [](json& d) { d["selected"] = -1; }, ""},
  });
  // Variants that must still open: speed written as an integer or as a float, a format 1 file
  // whose station 8 is not checked because it has no laboratory, missing optional keys, an
  // inspected id matching no product, and unknown keys at any depth.
  expectAccepted({
      {"speed 1", [](json& d) { d["speed"] = 1; }, ""},
      {"speed 1.0", [](json& d) { d["speed"] = 1.0; }, ""},
      {"speed 0.5", [](json& d) { d["speed"] = 0.5; }, ""},
      {"format 1 with station 8 and no laboratory",
       [](json& d) {
         d["format"] = 1;
         d.erase("material");
         d["materialStation"] = 8;
       },
       ""},
      {"any workspace, return feed and product id",
       [](json& d) {
         d.erase("materialWorkspace");
         d.erase("returnFeed");
         d["inspectedProductID"] = -77;
       },
       ""},
      {"unknown keys",
       [](json& d) {
         d["future"] = {{"x", 1}};
         d["machine"]["patch"]["extra"] = "text";
         d["material"]["pieces"][0]["note"] = json::array();
       },
       ""},
  });
}

// Each edit keeps the JSON decodable but breaks a rule of the optical model, such as counts that
// no longer balance, a duplicate packet id, or a packet moved slightly off its track.
TEST_F(InstrumentRefusalTest, FilesThatBreakTheOpticalRules) {
  expectRefused({
      {"counter out of range", [](json& d) { d["machine"]["tick"] = -1; }, ""},
      {"topology 4", [](json& d) { d["machine"]["topology"] = 4; }, ""},
      {"feedback above 1", [](json& d) { d["machine"]["feedback"] = 1.5; }, ""},
      {"patch -1", [](json& d) { d["machine"]["patch"]["relayOut"] = -1; }, ""},
      {"last event after tick",
       [](json& d) { d["machine"]["lastEvents"][2] = d["machine"]["tick"].get<int64_t>() + 1; }, ""},
      {"serial above 2^43", [](json& d) { d["machine"]["serial"] = (uint64_t(1) << 43) + 1; }, ""},
      {"quanta not conserved",
       [](json& d) { d["machine"]["dissipated"] = d["machine"]["dissipated"].get<int64_t>() + 1; }, ""},
      {"servo trim 91", [](json& d) { d["machine"]["servo"]["trim"] = 91; }, ""},
      {"packet id twice",
       [](json& d) { d["machine"]["particles"][1]["id"] = d["machine"]["particles"][0]["id"]; }, ""},
      {"packet off its track",
       [](json& d) {
         d["machine"]["particles"][0]["currentPosition"][1] =
             d["machine"]["particles"][0]["currentPosition"][1].get<double>() + 0.01;
       },
       ""},
      {"packet duration", [](json& d) { d["machine"]["particles"][0]["duration"] = 1; }, ""},
      {"cyan at 553 nm",
       [](json& d) {
         d["machine"]["particles"][0]["isAmber"] = false;
         d["machine"]["particles"][0]["wavelength"] = 553;
       },
       ""},
  });
}

// Each edit keeps the JSON decodable but breaks a rule of the laboratory. For example, station 6
// is placed 2.69 along x from station 4, and stock is moved into scrap with the totals unchanged.
TEST_F(InstrumentRefusalTest, FilesThatBreakTheLaboratoryRules) {
  expectRefused({
      {"tick above 2^44", [](json& d) { d["material"]["tick"] = (int64_t(1) << 44) + 1; }, ""},
      {"shaft 2048", [](json& d) { d["material"]["shafts"][0] = 2048; }, ""},
      {"stations too close",
       [](json& d) {
         d["material"]["positions"][6] = {d["material"]["positions"][4][0].get<double>() + 2.69,
                                          d["material"]["positions"][4][1], d["material"]["positions"][4][2]};
       },
       ""},
      {"route not from 0", [](json& d) { d["material"]["routes"][0][0] = 1; }, ""},
      {"stock moved to scrap",
       [](json& d) {
         d["material"]["stock"][0] = d["material"]["stock"][0].get<int64_t>() - 1;
         d["material"]["scrap"][0] = d["material"]["scrap"][0].get<int64_t>() + 1;
       },
       ""},
      {"piece with a component's id",
       [](json& d) {
         d["material"]["pieces"][0]["id"] = d["material"]["products"][0]["components"][0]["id"];
       },
       ""},
      {"product id 0", [](json& d) { d["material"]["products"][0]["id"] = 0; }, ""},
      {"installed removed", [](json& d) { d["material"].erase("installed"); }, ""},
      {"marks not kept", [](json& d) { d["material"]["pieces"][0]["markCount"] = 70; }, ""},
      {"overlong itinerary",
       [](json& d) {
         d["material"]["pieces"][0]["itinerary"] = json::array({0, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 7});
       },
       ""},
      {"history at the wrong station",
       [](json& d) { d["material"]["products"][0]["components"][1]["history"][0]["station"] = 7; }, ""},
  });
}

// Format 1

TEST_F(InstrumentFileTest, AFormat1FileRestoresTheBenchAndKeepsTheLaboratory) {
  // A format 1 file carries no laboratory: the target keeps its own lab, the optical workspace is
  // shown with its home pose even though materialWorkspace is true, and a missing returnFeed reads
  // as true.
  Instrument& source = *instrument;
  changeEverything(source);
  json file = json::parse(save(source));
  file["format"] = 1;
  file.erase("material");
  // Station 8 is outside 0 to 7, yet the format 1 file is accepted and the target ends up with
  // labSelected 4.
  file["materialStation"] = 8;
  file["materialWorkspace"] = true;
  file.erase("returnFeed");

  const auto target = makeInstrument();
  for (int k = 0; k < 50; ++k) target->frame(1.0 / 60.0);
  target->returnFeed = false;
  target->labSelected = 1;
  const MaterialLab kept = internals(*target).lab;
  ASSERT_GE(kept.products.size(), 2u);
  // The inspected id is taken from the target's own lab, since that is the lab the format 1 open
  // keeps.
  file["inspectedProductID"] = kept.products[1].id;
  open(*target, file.dump());
  ASSERT_TRUE(dialogs.alerts.empty()) << dialogs.alerts.back().text;

  EXPECT_EQ(target->model(), source.model());
  EXPECT_EQ(target->speed.get(), 2.0);
  EXPECT_EQ(target->selected.get(), 5);
  EXPECT_EQ(target->lab(), kept);
  EXPECT_EQ(target->labSelected.get(), 4);
  EXPECT_FALSE(target->labMode.get());
  EXPECT_EQ(target->camera(), VantorelCamera::opticalHome());
  EXPECT_TRUE(target->returnFeed.get());
  EXPECT_EQ(target->specimenIndex.get(), std::optional<int64_t>(1));
  EXPECT_EQ(target->samples().size(), 1u);
  EXPECT_EQ(target->labSamples().size(), 1u);

  // A product id that names no product gives no inspected product and no error.
  file["inspectedProductID"] = 999999;
  file["returnFeed"] = false;
  open(*target, file.dump());
  EXPECT_TRUE(dialogs.alerts.empty());
  EXPECT_FALSE(target->specimenIndex.get());
  EXPECT_FALSE(target->returnFeed.get());
}

// The servo state and a tuning that is not a multiple of 1/180 must come back exactly. The target
// starts from a different topology and tuning, so writing settings back through the setters during
// restore must not change the stored model.
TEST_F(InstrumentFileTest, SettingsWrittenBackLeaveTheStoredModelAlone) {
  // A servo state on the Resonator and a tuning that is no multiple of 1/180: the setters must keep both.
  instrument->topology = 1;
  instrument->servoOn = true;
  instrument->tuning = 0.123456;
  for (int k = 0; k < 600; ++k) instrument->frame(1.0 / 60.0);
  // The servo fields are set directly, so the model holds a servo state the setters alone would
  // not produce.
  internals(*instrument).model.servo = VantorelSimulation::ServoState{7, 5, -2};
  const VantorelSimulation stored = internals(*instrument).model;
  save(*instrument);
  const auto target = makeInstrument();
  target->topology = 2;
  target->tuning = 0.9;
  target->restore(folder / "saved.vantorel");
  EXPECT_EQ(target->model(), stored);
  EXPECT_TRUE(target->servoOn.get());

  // A file without a servo state disengages it.
  instrument->servoOn = false;
  save(*instrument);
  target->restore(folder / "saved.vantorel");
  EXPECT_FALSE(target->model().servo);
  EXPECT_FALSE(target->servoOn.get());
}

} // namespace
} // namespace vantorel::testing
