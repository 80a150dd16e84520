// The shelf of ready schedules: every preset file is what the writer would write and a sound
// schedule; --preset through the real executable (list, names that are no preset or look like
// paths, the renders of each preset, the shelf never written over); the Presets menu in the
// real window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

#include "ConsoleProcess.h"
#include "DialogAnswers.h"
#include "files/SonaxisFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace windowtest;

const fs::path kSourceShelf = SONAXIS_SOURCE_DIR "/data/presets";
const fs::path kBuildShelf = SONAXIS_BINARY_DIR "/src/app/presets";

// The presets the shelf must hold, with what each is meant to be.
struct Expected {
  const char *name;
  double minutes;           // its length
  std::vector<int> types;   // its voices' types
  double beatFrom, beatTo;  // the first voice's first and last beat
};
const Expected kExpected[] = {
    {"40hz", 20, {BB_VOICETYPE_ISOCHRONIC}, 40, 40},
    {"focus", 25, {BB_VOICETYPE_ISOCHRONIC, BB_VOICETYPE_WHITENOISE}, 15, 18},
    {"meditation", 30, {BB_VOICETYPE_BINAURALBEAT, BB_VOICETYPE_PINKNOISE}, 10, 6},
    {"relaxation", 25, {BB_VOICETYPE_BINAURALBEAT, BB_VOICETYPE_PINKNOISE}, 12, 10},
    {"sleep", 45, {BB_VOICETYPE_BINAURALBEAT, BB_VOICETYPE_BROWNNOISE}, 10, 2},
};

// The text of the first `element` in a schedule file.
std::string elementText(const std::string &text, const std::string &element) {
  const size_t open = text.find("<" + element + ">");
  const size_t close = text.find("</" + element + ">");
  if (open == std::string::npos || close == std::string::npos) return std::string();
  return text.substr(open + element.size() + 2, close - open - element.size() - 2);
}

std::string withoutDate(const std::string &text) {
  const size_t start = text.find("<date>");
  const size_t end = text.find("</date>\n");
  if (start == std::string::npos || end == std::string::npos) return text;
  return text.substr(0, start) + text.substr(end + 8);
}

void resetSchedule() {
  SG_SetupDefaultDataPoints(0);
  SG_CleanupBackupData(&SG_UndoRedo);
  BB_CleanupVoices();
  BB_Loops.store(1);
  BB_VolumeOverall_left.store(1.0);
  BB_VolumeOverall_right.store(1.0);
  BB_StereoSwap.store(0);
  main_ResetScheduleInfo();
  main_sCurrentSonaxisFilenameAndPath.clear();
}

// ---- The files on the shelf --------------------------------------------------------------

class PresetFile : public testing::TestWithParam<Expected> {
 protected:
  void SetUp() override { resetSchedule(); }
  void TearDown() override { resetSchedule(); }
};

// Read and saved again, a preset is the same text (its date apart): it was written in the
// writer's exact layout, so a user who saves one gets the preset unchanged.
TEST_P(PresetFile, ReadsWithoutComplaintAndSavesBackByteForByte) {
  const Expected &e = GetParam();
  const fs::path file = kSourceShelf / (std::string(e.name) + ".sonaxis");
  const std::string text = sonaxis_test::readFile(file);
  ASSERT_FALSE(text.empty()) << file;
  testing::internal::CaptureStderr();
  ASSERT_EQ(main_XMLReadFile(file.c_str(), nullptr, 0), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "") << "the reader has nothing to say about a preset";
  sonaxis_test::ScratchDir dir;
  const fs::path saved = dir / "saved.sonaxis";
  ASSERT_EQ(main_XMLWriteFile(saved.c_str()), 0);
  EXPECT_EQ(withoutDate(sonaxis_test::readFile(saved)), withoutDate(text));
  EXPECT_EQ(elementText(text, "date"), "Mon Dec 21 00:00:00 2026\n") << "asctime's layout";
}

// What the shelf promises: the information, the length, the voices, carriers that are
// comfortable to hear, and voices that together never reach full scale.
TEST_P(PresetFile, IsTheScheduleItPromises) {
  const Expected &e = GetParam();
  const fs::path file = kSourceShelf / (std::string(e.name) + ".sonaxis");
  ASSERT_EQ(main_XMLReadFile(file.c_str(), nullptr, 0), 0);
  EXPECT_GT(std::strlen(main_Info_Title), 0u);
  EXPECT_GT(std::strlen(main_Info_Description), 0u);
  EXPECT_STREQ(main_Info_Author, "Sonaxis2");
  EXPECT_EQ(BB_Loops.load(), 1);
  EXPECT_DOUBLE_EQ(BB_TotalDuration.load(), e.minutes * 60);

  std::vector<int> types;
  double loudest = 0;
  for (SG_Voice *v = SG_FirstVoice; v; v = v->NextVoice) {
    types.push_back(v->type);
    double voiceLoudest = 0;
    const bool tone = v->type == BB_VOICETYPE_BINAURALBEAT || v->type == BB_VOICETYPE_ISOCHRONIC ||
                      v->type == BB_VOICETYPE_MONAURAL;
    for (SG_DataPoint *p = v->FirstDataPoint; p; p = p->NextDataPoint) {
      voiceLoudest = std::max({voiceLoudest, p->volume_left, p->volume_right});
      if (tone) {
        EXPECT_GE(p->basefreq, 100) << v->description;
        EXPECT_LE(p->basefreq, 400) << v->description;
      }
    }
    loudest += voiceLoudest;
  }
  EXPECT_EQ(types, e.types);
  EXPECT_LE(loudest, 0.75) << "the voices summed leave headroom";
  ASSERT_NE(SG_FirstVoice, nullptr);
  const SG_DataPoint *first = SG_FirstVoice->FirstDataPoint;
  const SG_DataPoint *last = first;
  while (last->NextDataPoint) last = last->NextDataPoint;
  EXPECT_EQ(first->beatfreq, e.beatFrom);
  EXPECT_EQ(last->beatfreq, e.beatTo);
}

INSTANTIATE_TEST_SUITE_P(Shelf, PresetFile, testing::ValuesIn(kExpected),
                         [](const testing::TestParamInfo<Expected> &info) {
                           return std::string("p") + info.param.name;
                         });

TEST(PresetShelf, HoldsExactlyTheListedPresetsAndListsThemByName) {
  main_PresetShelfDirectory = kSourceShelf.string();
  const std::vector<main_Preset> presets = main_PresetList();
  main_PresetShelfDirectory.clear();
  ASSERT_EQ(presets.size(), std::size(kExpected));
  for (size_t i = 0; i < presets.size(); ++i) {
    EXPECT_EQ(presets[i].name, kExpected[i].name);
    EXPECT_EQ(fs::path(presets[i].path), kSourceShelf / (presets[i].name + ".sonaxis"));
    EXPECT_EQ(presets[i].title, elementText(sonaxis_test::readFile(presets[i].path), "title"));
  }
}

// Only files named as presets are: names with anything but letters, digits, '-' and '_' are
// left off the shelf, and so are directories and files of other extensions.
TEST(PresetShelf, TakesOnlyPlainNamedScheduleFiles) {
  sonaxis_test::ScratchDir dir;
  for (const char *name : {"good-one_2.sonaxis", "with space.sonaxis", "dot.ted.sonaxis",
                           "notes.txt", ".sonaxis", "untitled.sonaxis"})
    sonaxis_test::writeFile(dir / name, "<schedule><title>T</title></schedule>");
  fs::create_directory(dir / "folder.sonaxis");
  main_PresetShelfDirectory = dir.path().string();
  const std::vector<main_Preset> presets = main_PresetList();
  main_Preset found;
  EXPECT_TRUE(main_FindPreset("untitled", &found));
  EXPECT_FALSE(main_FindPreset("with space", &found));
  EXPECT_FALSE(main_FindPreset("folder", &found));
  main_PresetShelfDirectory.clear();
  std::vector<std::string> names;
  for (const main_Preset &p : presets) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"good-one_2", "untitled"}));
}

// ---- --preset through the executable -----------------------------------------------------

struct Finished {
  int code;
  std::string out, err;
};

// The files in `dir` besides the captured streams of run().
std::vector<std::string> filesWritten(const fs::path &dir) {
  std::vector<std::string> out;
  for (const auto &entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != "run.stdout" && name != "run.stderr") out.push_back(name);
  }
  return out;
}

Finished run(const std::vector<std::string> &args, const fs::path &dir) {
  sonaxis_test::ConsoleProcess process(args, dir);
  EXPECT_TRUE(process.waitExit(120)) << "still running";
  return {process.exitCode(), process.out(), process.err()};
}

TEST(PresetOption, ListPrintsEachPresetsNameAndTitleAndExitsZero) {
  sonaxis_test::ScratchDir dir;
  const Finished result = run({"--preset", "list"}, dir.path());
  EXPECT_EQ(result.code, 0);
  std::string expected;
  for (const Expected &e : kExpected) {
    const std::string text =
        sonaxis_test::readFile(kSourceShelf / (std::string(e.name) + ".sonaxis"));
    expected += std::string(e.name) + "\t" + elementText(text, "title") + "\n";
  }
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(filesWritten(dir.path()), std::vector<std::string>{})
      << "listing writes nothing, not even a schedule";
}

// A name is looked up among the shelf's names, never used as a path: a schedule lying where a
// path-like name would lead is not loaded.
TEST(PresetOption, NamesThatAreNoPresetAreRefusedWithTheValidNames) {
  sonaxis_test::ScratchDir dir;
  fs::create_directory(dir / "run");
  sonaxis_test::writeScheduleFile(dir / "x.sonaxis", {{0, "planted", 1, 0.5, 0.5, 4, 200}});
  const fs::path planted = dir / "x.sonaxis";
  for (const std::string &name :
       {std::string("nosuch"), std::string("../x"), std::string("SLEEP"),
        std::string("sleep.sonaxis"), std::string("sleep/"), std::string("./sleep"),
        planted.string(), (kBuildShelf / "sleep").string(), std::string("")}) {
    SCOPED_TRACE(name);
    const Finished result = run({"--preset", name, "-o"}, dir / "run");
    EXPECT_EQ(result.code, 1);
    EXPECT_EQ(result.out, "") << "nothing rendered";
    EXPECT_EQ(result.err, "Unknown preset `" + name +
                              "'; the presets are: 40hz, focus, meditation, relaxation, sleep\n");
  }
  EXPECT_EQ(filesWritten(dir / "run"), std::vector<std::string>{});
}

TEST(PresetOption, WithoutItsArgumentIsAnOptionError) {
  sonaxis_test::ScratchDir dir;
  const Finished result = run({"-o", "--preset"}, dir.path());
  EXPECT_EQ(result.code, 1);
  EXPECT_EQ(result.err,
            "Missing argument for `--preset'.\nTry `sonaxis -h' for more information.\n");
}

// The shelf is never written: -w onto a preset's own file is refused like -w onto any schedule
// being rendered, and -s in the shelf's directory puts no schedule among the presets.
TEST(PresetOption, TheShelfIsNeverWrittenOver) {
  const fs::path shelfFile = kBuildShelf / "40hz.sonaxis";
  const std::string before = sonaxis_test::readFile(shelfFile);
  ASSERT_FALSE(before.empty());
  sonaxis_test::ScratchDir dir;
  Finished result = run({"--preset", "40hz", "-w", shelfFile.string()}, dir.path());
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("Not writing over the schedule file being rendered"), std::string::npos)
      << result.err;
  EXPECT_EQ(sonaxis_test::readFile(shelfFile), before);

  {
    // Run in the shelf's directory; its captured streams go to the scratch directory.
    sonaxis_test::ConsoleProcess inShelf({"--preset", "40hz", "-s"}, kBuildShelf, false,
                                         (dir / "in-shelf").string());
    ASSERT_TRUE(inShelf.waitExit(120));
    result = {inShelf.exitCode(), inShelf.out(), inShelf.err()};
  }
  EXPECT_FALSE(fs::exists(kBuildShelf / "in-shelf.stdout"));
  const bool planted = fs::exists(kBuildShelf / "schedule.sonaxis");
  if (planted) fs::remove(kBuildShelf / "schedule.sonaxis");  // keep the shelf as it was
  EXPECT_FALSE(planted);
  EXPECT_EQ(result.code, 1);
  EXPECT_NE(result.err.find("Not writing schedule.sonaxis among the presets"), std::string::npos)
      << result.err;
}

// A preset is loaded as a schedule file named on the command line would be; naming both loads
// the preset and says the file was ignored.
TEST(PresetOption, TakesThePlaceOfAScheduleFileNamedBesideIt) {
  sonaxis_test::ScratchDir dir;
  sonaxis_test::writeScheduleFile(dir / "short.sonaxis", {{0, "short", 0.5, 0.5, 0.5, 4, 200}});
  const Finished result = run({"short.sonaxis", "--preset", "40hz", "-w", "out.wav"}, dir.path());
  EXPECT_EQ(result.code, 0);
  EXPECT_NE(result.err.find("Ignoring the schedule file named, --preset loads its preset "
                            "instead: short.sonaxis"),
            std::string::npos)
      << result.err;
  EXPECT_GE(fs::file_size(dir / "out.wav"), 44u + 4u * 1200u * 44100u) << "the preset's length";
}

// Compares `length` bytes of two files from the given offsets, a block at a time (a preset's
// render is hundreds of megabytes). The first differing byte's position in the second file,
// or -1 when they agree.
long long firstDifference(const fs::path &a, size_t fromA, const fs::path &b, size_t fromB,
                          size_t length) {
  std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
  inA.seekg(std::streamoff(fromA));
  inB.seekg(std::streamoff(fromB));
  std::vector<char> blockA(1 << 20), blockB(1 << 20);
  for (size_t done = 0; done < length;) {
    const size_t n = std::min(blockA.size(), length - done);
    if (!inA.read(blockA.data(), std::streamsize(n)) ||
        !inB.read(blockB.data(), std::streamsize(n)))
      return (long long)(fromB + done);
    if (std::memcmp(blockA.data(), blockB.data(), n) != 0) {
      size_t i = 0;
      while (blockA[i] == blockB[i]) ++i;
      return (long long)(fromB + done + i);
    }
    done += n;
  }
  return -1;
}

// Every preset renders its whole length with -w, and a separate -o run streams the very same
// frames: the render depends on nothing but the preset.
class PresetRender : public testing::TestWithParam<Expected> {};

TEST_P(PresetRender, WritesItsWholeLengthAndStreamsTheSameFrames) {
  const Expected &e = GetParam();
  sonaxis_test::ScratchDir dir;
  sonaxis_test::ConsoleProcess writer({"--preset", e.name, "-w", "out.wav"}, dir.path(), false,
                                      "writer");
  sonaxis_test::ConsoleProcess streamer({"--preset", e.name, "-o"}, dir.path(), false, "stream");
  ASSERT_TRUE(writer.waitExit(280));
  ASSERT_TRUE(streamer.waitExit(280));
  EXPECT_EQ(writer.exitCode(), 0) << writer.err();
  EXPECT_EQ(streamer.exitCode(), 0) << streamer.err();
  EXPECT_EQ(streamer.err(), "");

  const uintmax_t fileSize = fs::file_size(dir / "out.wav");
  const uintmax_t streamSize = fs::file_size(dir / "stream.stdout");
  ASSERT_GT(fileSize, 44u);
  ASSERT_GT(streamSize, 44u);
  const std::string header = sonaxis_test::readFile(dir / "out.wav").substr(0, 44);
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  EXPECT_EQ(header.substr(36, 4), "data");
  const uintmax_t fileFrames = sonaxis_test::le32(header, 40) / 4;
  EXPECT_EQ(fileSize, 44 + 4 * fileFrames);
  const uintmax_t streamFrames = (streamSize - 44) / 4;
  // The schedule's length in frames; the writer ends with the 16-frame block in which the
  // engine reported the end, which comes at most one block after it.
  const uintmax_t length = uintmax_t(e.minutes * 60 * 44100);
  EXPECT_GE(fileFrames, length);
  EXPECT_LE(fileFrames, length + 32);
  EXPECT_EQ(fileFrames % 16, 0u);
  EXPECT_EQ(fileFrames, (streamFrames + 15) / 16 * 16);
  EXPECT_EQ(firstDifference(dir / "stream.stdout", 44, dir / "out.wav", 44,
                            size_t(std::min(fileFrames, streamFrames) * 4)),
            -1)
      << "the stream's frames differ from the file's";
}

INSTANTIATE_TEST_SUITE_P(Shelf, PresetRender, testing::ValuesIn(kExpected),
                         [](const testing::TestParamInfo<Expected> &info) {
                           return std::string("p") + info.param.name;
                         });

// ---- The Presets menu ---------------------------------------------------------------------

GtkWidget *findMenuBar(GtkWidget *widget) {
  if (GTK_IS_MENU_BAR(widget)) return widget;
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  GtkWidget *found = nullptr;
  GList *children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList *c = children; c && !found; c = c->next) found = findMenuBar(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

// The menu bar's item labelled `label`, or null.
GtkWidget *menuBarItem(const std::string &label) {
  GtkWidget *bar = findMenuBar(main_window);
  if (!bar) return nullptr;
  GtkWidget *found = nullptr;
  GList *items = gtk_container_get_children(GTK_CONTAINER(bar));
  for (GList *i = items; i && !found; i = i->next) {
    GtkWidget *child = gtk_bin_get_child(GTK_BIN(i->data));
    if (child && GTK_IS_LABEL(child) && label == gtk_label_get_text(GTK_LABEL(child)))
      found = GTK_WIDGET(i->data);
  }
  g_list_free(items);
  return found;
}

class PresetsMenu : public WindowTest {
 protected:
  static void SetUpTestSuite() { main_PresetShelfDirectory = kSourceShelf.string(); }
  void SetUp() override {
    WindowTest::SetUp();
    main_sonaxis_guiflag = 1;
  }
  void TearDown() override { main_sonaxis_guiflag = 0; }
};

TEST_F(PresetsMenu, ListsEachPresetByTitleBeforeHelp) {
  GtkWidget *presets = menuBarItem("Presets");
  ASSERT_NE(presets, nullptr);
  GtkWidget *menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(presets));
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> labels, expected;
  GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList *i = items; i; i = i->next)
    labels.push_back(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(i->data)))));
  g_list_free(items);
  for (const Expected &e : kExpected)
    expected.push_back(elementText(
        sonaxis_test::readFile(kSourceShelf / (std::string(e.name) + ".sonaxis")), "title"));
  EXPECT_EQ(labels, expected);
  GList *top = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(presets)));
  const gint at = g_list_index(top, presets);
  const gint count = gint(g_list_length(top));
  g_list_free(top);
  EXPECT_EQ(at, count - 2) << "Help stays last";
}

// Choosing a preset opens it as Open does; the schedule then has no file of its own, so Save
// asks for a name and the shelf stays as installed.
TEST_F(PresetsMenu, ChoosingOneOpensItAndSaveAsksForANewName) {
  GtkWidget *menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(menuBarItem("Presets")));
  ASSERT_NE(menu, nullptr);
  GList *items = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkWidget *sleep = GTK_WIDGET(g_list_nth_data(items, 4));
  g_list_free(items);
  const fs::path shelfFile = kSourceShelf / "sleep.sonaxis";
  const std::string before = sonaxis_test::readFile(shelfFile);

  gtk_menu_item_activate(GTK_MENU_ITEM(sleep));
  EXPECT_STREQ(main_Info_Title, "Sleep: Alpha to Delta");
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(main_labelFileTitle))),
            "Title: Sleep: Alpha to Delta");
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, "") << "the shelf file is not the current file";
  EXPECT_EQ(std::string(gtk_label_get_text(GTK_LABEL(main_labelFileName))), "File: ");
  ASSERT_NE(SG_FirstVoice, nullptr);
  ASSERT_NE(SG_FirstVoice->NextVoice, nullptr);
  EXPECT_EQ(SG_FirstVoice->NextVoice->type, BB_VOICETYPE_BROWNNOISE);
  EXPECT_EQ(BB_VoiceCount, 2) << "the engine holds the preset";
  EXPECT_DOUBLE_EQ(BB_TotalDuration.load(), 2700);

  // An edit, then Save: the user is asked for a name; cancelled, nothing is written anywhere.
  SG_FirstVoice->FirstDataPoint->beatfreq = 9;
  AnsweredDialogs dialogs;
  Answers().push_back(Respond(GTK_RESPONSE_CANCEL));
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_s);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].title, "Save Sonaxis Schedule as...");
  EXPECT_EQ(sonaxis_test::readFile(shelfFile), before);

  // Saved under a name of the user's, that file becomes the current one.
  sonaxis_test::ScratchDir dir;
  const std::string mine = (dir / "mine.sonaxis").string();
  Answers().push_back(Choose(mine));
  main_EventToKeypress(GDK_CONTROL_MASK, GDK_s);
  EXPECT_EQ(main_sCurrentSonaxisFilenameAndPath, mine);
  EXPECT_NE(sonaxis_test::readFile(mine).find("beatfreq=\"9\""), std::string::npos);
  EXPECT_EQ(sonaxis_test::readFile(shelfFile), before);
}

}  // namespace
