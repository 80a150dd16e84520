// Console rendering through the real executable: -w writes a WAV file through the audio
// writer, -o streams WAV on standard output, -i paints the progress line, and Ctrl-C ends a
// render with a complete, valid file and exit status 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <sndfile.h>
#include <sys/stat.h>

#include "ConsoleProcess.h"
#include "files/SonaxisFiles.h"

using namespace sonaxis_test;

namespace {

// What a later reader needs of a closed WAV file: RIFF and data sizes that match the file,
// and libsndfile reading it as 16-bit stereo PCM at 44100 Hz in the major format `major`.
// Returns the frame count.
int64_t expectCompleteWav(const std::filesystem::path &path, int major) {
  std::string bytes = readFile(path);
  EXPECT_GE(bytes.size(), 44u);
  if (bytes.size() < 44) return -1;
  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(le32(bytes, 4), bytes.size() - 8) << "RIFF size not completed at close";
  size_t data = bytes.find("data", 12);
  EXPECT_NE(data, std::string::npos);
  if (data == std::string::npos) return -1;
  EXPECT_EQ(le32(bytes, data + 4), bytes.size() - data - 8) << "data size not completed";

  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (!file) return -1;
  sf_close(file);
  EXPECT_EQ(info.format, major | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.samplerate, 44100);
  EXPECT_EQ(info.channels, 2);
  return info.frames;
}

std::vector<short> readFrames(const std::filesystem::path &path) {
  SF_INFO info{};
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<short> samples(static_cast<size_t>(info.frames) * 2);
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  return samples;
}

uintmax_t sizeOf(const std::filesystem::path &path) {
  std::error_code error;
  uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

// How much of `name` has been written: the file under the temporary name beside it that the
// writer renames once the file is closed, or the file itself once it is in place.
uintmax_t writtenSoFar(const std::filesystem::path &dir, const std::string &name) {
  uintmax_t size = sizeOf(dir / name);
  const std::string prefix = "." + name + ".part-";
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator(dir, error))
    if (entry.path().filename().string().rfind(prefix, 0) == 0)
      size = std::max(size, sizeOf(entry.path()));
  return size;
}

// A schedule that never ends, so only an interrupt stops the render.
std::string endlessSchedule(const ScratchDir &dir) {
  writeSchedule(dir / "endless.sonaxis", 0, 2.0);
  return "endless.sonaxis";
}

}  // namespace

// Ctrl-C, kill's TERM and the HUP of a closed terminal all end a render in the same orderly way.
class ConsoleInterrupt : public testing::TestWithParam<int> {};

std::string signalName(const testing::TestParamInfo<int> &info) {
  return info.param == SIGINT ? "INT" : info.param == SIGTERM ? "TERM" : "HUP";
}

TEST_P(ConsoleInterrupt, DuringWriteClosesAValidFileAndExitsZero) {
  ScratchDir dir;
  ConsoleProcess process({"-w", "out.wav", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(waitFor([&] { return writtenSoFar(dir.path(), "out.wav") > 200000; }, 30));
  process.sendSignal(GetParam());
  ASSERT_TRUE(process.waitExit(10)) << "did not end after the interrupt";
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(process.out(), "");
  EXPECT_EQ(process.err(), "Writing WAV data to file out.wav... \n");
  // An endless render may pass 4 GiB: it is written as RF64 and, stopped short of that,
  // completed as a WAV with the extensible format chunk.
  int64_t frames = expectCompleteWav(dir / "out.wav", SF_FORMAT_WAVEX);
  EXPECT_GT(frames, 0);
  EXPECT_EQ(frames % 16, 0) << "the writer stops after whole 16-frame blocks";
}

TEST_P(ConsoleInterrupt, DuringMp3WriteFinishesAStreamThatDecodes) {
  ScratchDir dir;
  ConsoleProcess process({"-w", "out.mp3", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(waitFor([&] { return writtenSoFar(dir.path(), "out.mp3") > 20000; }, 30));
  process.sendSignal(GetParam());
  ASSERT_TRUE(process.waitExit(10)) << "did not end after the interrupt";
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_EQ(process.err(), "Writing MP3 data to file out.mp3... \n");
  SF_INFO info{};
  SNDFILE *file = sf_open((dir / "out.mp3").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<short> samples(static_cast<size_t>(info.frames) * 2);
  EXPECT_EQ(sf_readf_short(file, samples.data(), info.frames), info.frames);
  sf_close(file);
  EXPECT_EQ(info.format, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
  EXPECT_EQ(info.channels, 2);
  EXPECT_GT(info.frames, 44100 / 2);
  EXPECT_EQ(info.frames % 16, 0) << "the writer stops after whole 16-frame blocks";
  EXPECT_EQ(writtenSoFar(dir.path(), "out.mp3"), sizeOf(dir / "out.mp3")) << "a part file is left";
}

TEST_P(ConsoleInterrupt, DuringStreamEndsTheStreamAndExitsZero) {
  ScratchDir dir;
  ConsoleProcess process({"-o", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(waitFor([&] { return sizeOf(dir / "run.stdout") > 200000; }, 30));
  process.sendSignal(GetParam());
  ASSERT_TRUE(process.waitExit(10)) << "did not end after the interrupt";
  EXPECT_EQ(process.exitCode(), 0);
  std::string stream = process.out();
  ASSERT_GE(stream.size(), 44u);
  EXPECT_EQ(stream.substr(0, 4), "RIFF");
  EXPECT_EQ(stream.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(stream.substr(36, 4), "data");
  EXPECT_EQ((stream.size() - 44) % 4, 0u) << "whole frames only";
  EXPECT_EQ(process.err().find("RIFF"), std::string::npos);
}

TEST_P(ConsoleInterrupt, ProcessStartedIgnoringTheSignalKeepsIgnoringIt) {
  ScratchDir dir;
  ConsoleProcess process({"-w", "out.wav", endlessSchedule(dir)}, dir.path(),
                         std::vector<int>{GetParam()});
  ASSERT_TRUE(waitFor([&] { return writtenSoFar(dir.path(), "out.wav") > 100000; }, 30));
  process.sendSignal(GetParam());
  uintmax_t sizeAtInterrupt = writtenSoFar(dir.path(), "out.wav");
  EXPECT_FALSE(process.waitExit(1.5)) << "an ignored signal ended the process";
  EXPECT_GT(writtenSoFar(dir.path(), "out.wav"), sizeAtInterrupt) << "rendering stopped";
  // The other signals are still caught.
  process.sendSignal(GetParam() == SIGINT ? SIGTERM : SIGINT);
  ASSERT_TRUE(process.waitExit(10));
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_GT(expectCompleteWav(dir / "out.wav", SF_FORMAT_WAVEX), 0);
}

// A writer blocked for good, opening a named pipe that nobody reads: the first signal leaves
// the shutdown waiting for it, the second ends the process at once.
TEST_P(ConsoleInterrupt, SecondSignalWhileTheShutdownWaitsExitsWith130) {
  ScratchDir dir;
  ASSERT_EQ(mkfifo((dir / "pipe.wav").c_str(), 0644), 0);
  ConsoleProcess process({"-w", "pipe.wav", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(waitFor([&] { return !process.err().empty(); }, 30)) << "the writer did not start";
  process.sendSignal(GetParam());
  EXPECT_FALSE(process.waitExit(1.5)) << "the shutdown did not wait for the blocked writer";
  process.sendSignal(GetParam() == SIGHUP ? SIGTERM : GetParam());
  EXPECT_TRUE(process.waitExit(5)) << "a second signal did not end the process";
  EXPECT_EQ(process.exitCode(), 130);
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleInterrupt, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         signalName);

TEST(ConsoleWrite, ProgressOptionPaintsTheTerminal) {
  ScratchDir dir;
  ConsoleProcess process({"-iw", "out.wav", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(waitFor([&] { return process.out().find("\033[K") != std::string::npos; }, 30));
  process.sendSignal(SIGINT);
  ASSERT_TRUE(process.waitExit(10));
  EXPECT_EQ(process.exitCode(), 0);
  // Screen cleared and cursor parked on row 14 around the message, on standard error; the
  // progress line repainted in place on row 2, on standard output.
  EXPECT_EQ(process.err(), "\033[2J\033[14;1HWriting WAV data to file out.wav... \n\033[14;1H");
  std::string out = process.out();
  EXPECT_EQ(out.rfind("\033[2;1HProgress: ", 0), 0u) << out;
  EXPECT_NE(out.find("(Loop: "), std::string::npos) << out;
  EXPECT_EQ(out.find('\n'), std::string::npos) << "no newline: the line is repainted in place";
}

TEST(ConsoleWrite, LaterWriteOptionReplacesEarlierOne) {
  ScratchDir dir;
  ConsoleProcess process({"-w", "a.wav", "-w", "b.wav", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(waitFor([&] { return writtenSoFar(dir.path(), "b.wav") > 100000; }, 30));
  process.sendSignal(SIGINT);
  ASSERT_TRUE(process.waitExit(10));
  EXPECT_FALSE(std::filesystem::exists(dir / "a.wav"));
  EXPECT_GT(expectCompleteWav(dir / "b.wav", SF_FORMAT_WAVEX), 0);
}

TEST(ConsoleWrite, FileThatCannotBeCreatedEndsTheActionPromptlyWithStatusOne) {
  ScratchDir dir;
  ConsoleProcess process({"-w", "missing-dir/out.wav", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(process.waitExit(10)) << "kept waiting for a writer that had given up";
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_EQ(process.out(), "Unexpected Error : Not able to write that format, sorry.\n");
  EXPECT_NE(process.err().find("#Error#"), std::string::npos) << process.err();
}

TEST(ConsoleWrite, FileThatCannotBeWrittenEndsWithStatusOne) {
  // A full disk: /dev/full opens, and every write to it fails.
  ScratchDir dir;
  ConsoleProcess process({"-w", "/dev/full", endlessSchedule(dir)}, dir.path());
  ASSERT_TRUE(process.waitExit(10)) << "an endless render into a full disk did not give up";
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_NE(process.err().find("#Error#"), std::string::npos) << process.err();
}

TEST(ConsoleWrite, FileHoldsTheStreamsFramesUpToAWholeBlock) {
  ScratchDir dir;
  writeSchedule(dir / "short.sonaxis", 2, 1.5);
  // -w wins over -p, and -o over -p; -i does nothing to the stream.
  ConsoleProcess writer({"-w", "out.wav", "-p", "short.sonaxis"}, dir.path(), false, "writer");
  ConsoleProcess streamer({"short.sonaxis", "-o", "-p", "-i"}, dir.path(), false, "streamer");
  ASSERT_TRUE(writer.waitExit(60));
  ASSERT_TRUE(streamer.waitExit(60));
  EXPECT_EQ(writer.exitCode(), 0);
  EXPECT_EQ(streamer.exitCode(), 0);
  EXPECT_EQ(streamer.err(), "");
  EXPECT_EQ(writer.out(), "");

  // Two passes of 1.5 s: the stream ends with the frame in which the last pass ended, the
  // file with the 16-frame block that holds that frame.
  std::string stream = streamer.out();
  ASSERT_GT(stream.size(), 44u);
  ASSERT_EQ((stream.size() - 44) % 4, 0u);
  size_t streamFrames = (stream.size() - 44) / 4;
  EXPECT_EQ(le32(stream, 40), 2u * 66150u * 4u) << "the header carries the expected size";
  EXPECT_EQ(streamFrames, 132321u);
  int64_t fileFrames = expectCompleteWav(dir / "out.wav", SF_FORMAT_WAV);
  EXPECT_EQ(fileFrames, static_cast<int64_t>((streamFrames + 15) / 16 * 16));
  // A short render is the plain WAV: the stream's format chunk, the data from byte 44 on.
  EXPECT_EQ(readFile(dir / "out.wav").substr(8, 32), stream.substr(8, 32));
  EXPECT_EQ(sizeOf(dir / "out.wav"), 44 + 4 * static_cast<uintmax_t>(fileFrames));

  std::vector<short> file = readFrames(dir / "out.wav");
  ASSERT_GE(file.size(), streamFrames * 2);
  EXPECT_EQ(std::memcmp(file.data(), stream.data() + 44, streamFrames * 4), 0)
      << "the file's frames differ from the stream's";
  bool audible = false;
  for (size_t i = 0; i < streamFrames * 2 && !audible; ++i) audible = file[i] != 0;
  EXPECT_TRUE(audible) << "the schedule rendered silence";
}

TEST(ConsoleStream, LastScheduleFileNamedIsTheOneRendered) {
  ScratchDir dir;
  writeSchedule(dir / "long.sonaxis", 2, 1.5);
  writeSchedule(dir / "short.sonaxis", 1, 0.5);
  ConsoleProcess streamer({"long.sonaxis", "-o", "short.sonaxis"}, dir.path());
  ASSERT_TRUE(streamer.waitExit(60));
  EXPECT_EQ(streamer.exitCode(), 0);
  // One pass of 22050 frames ends at the update on frame 22064, which is streamed too.
  EXPECT_EQ(streamer.out().size(), 44u + 4u * 22065u);
}

TEST(ConsoleStream, MissingScheduleFileFallsBackToTheDefaultOne) {
  ScratchDir dir;
  writeSchedule(dir / "schedule.sonaxis", 1, 0.5);
  ConsoleProcess streamer({"-o", "no-such.sonaxis"}, dir.path());
  ASSERT_TRUE(streamer.waitExit(60));
  EXPECT_EQ(streamer.exitCode(), 0);
  EXPECT_EQ(streamer.out().size(), 44u + 4u * 22065u);
  EXPECT_FALSE(std::filesystem::exists(dir / "no-such.sonaxis"));
  // Said without -d, in one line, so that a mistyped name does not go unnoticed.
  const std::string defaultFile =
      std::filesystem::canonical(dir.path()).string() + "/schedule.sonaxis";
  const std::string err = streamer.err();
  EXPECT_NE(err.find("#Error# No such schedule file no-such.sonaxis, using the default schedule "
                     "file " +
                     defaultFile + "\n"),
            std::string::npos)
      << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

namespace {

// How a test puts the schedule that cannot be rendered in place.
enum class Fixture { Text, Directory, Unreadable };

struct UnloadableSchedule {
  const char *name;
  Fixture fixture;
  const char *text;  // the file's content (Text, Unreadable)
  std::vector<std::string> action;
  const char *reason;  // the error line's message before the file's name
};

void PrintTo(const UnloadableSchedule &c, std::ostream *os) { *os << c.name; }

const char *const kNotLoaded = "Schedule file not loaded, nothing rendered:";
const char *const kDamaged =
    "<schedule><sonaxisfile_version>1.20070707</sonaxisfile_version><voice><entr";
const char *const kNoEntries =
    "<schedule><sonaxisfile_version>1.20070707</sonaxisfile_version><title>t</title>"
    "<voicecount>0</voicecount><totalentrycount>0</totalentrycount><loops>0</loops></schedule>";
// Every entry lasts no time, and the schedule repeats for ever.
const char *const kNoLength =
    "<schedule><sonaxisfile_version>1.20070707</sonaxisfile_version><voicecount>1</voicecount>"
    "<totalentrycount>1</totalentrycount><loops>0</loops><voice><type>0</type><entries>"
    "<entry parent=\"0\" duration=\"0\" volume_left=\"0.5\" volume_right=\"0.5\" "
    "beatfreq=\"4\" basefreq=\"200\" state=\"0\"/></entries></voice></schedule>";

class ConsoleUnloadable : public testing::TestWithParam<UnloadableSchedule> {};

}  // namespace

// Without a loaded schedule the engine renders silence for ever: -w would fill the disk, -o
// and -p would never end. Each refuses at once, naming the file, and renders nothing.
TEST_P(ConsoleUnloadable, RenderingActionRefusesWithStatusOne) {
  const UnloadableSchedule &c = GetParam();
  if (c.fixture == Fixture::Unreadable && geteuid() == 0)
    GTEST_SKIP() << "root reads files without read permission";
  ScratchDir dir;
  const std::filesystem::path schedule = dir / "bad.sonaxis";
  if (c.fixture == Fixture::Directory) {
    std::filesystem::create_directory(schedule);
  } else {
    writeFile(schedule, c.text);
    if (c.fixture == Fixture::Unreadable) std::filesystem::permissions(schedule, {});
  }
  std::vector<std::string> args = c.action;
  args.push_back("bad.sonaxis");
  ConsoleProcess process(args, dir.path());
  ASSERT_TRUE(process.waitExit(10)) << "rendered a schedule that was not loaded";
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_EQ(process.out(), "") << "no stream, no progress";
  EXPECT_NE(process.err().find(std::string("#Error# ") + c.reason + " bad.sonaxis\n"),
            std::string::npos)
      << process.err();
  EXPECT_EQ(process.err().find("Writing WAV data"), std::string::npos) << process.err();
  EXPECT_FALSE(std::filesystem::exists(dir / "out.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Schedules, ConsoleUnloadable,
    testing::Values(
        UnloadableSchedule{
            "DamagedMarkupWrite", Fixture::Text, kDamaged, {"-w", "out.wav"}, kNotLoaded},
        UnloadableSchedule{"DamagedMarkupStream", Fixture::Text, kDamaged, {"-o"}, kNotLoaded},
        UnloadableSchedule{"DamagedMarkupPlay", Fixture::Text, kDamaged, {"-p", "-i"}, kNotLoaded},
        UnloadableSchedule{
            "DirectoryWrite", Fixture::Directory, "", {"-iw", "out.wav"}, kNotLoaded},
        UnloadableSchedule{"DirectoryStream", Fixture::Directory, "", {"-o"}, kNotLoaded},
        UnloadableSchedule{
            "NoEntriesWrite", Fixture::Text, kNoEntries, {"-w", "out.wav"}, kNotLoaded},
        UnloadableSchedule{"NoEntriesPlay", Fixture::Text, kNoEntries, {"-p"}, kNotLoaded},
        UnloadableSchedule{
            "NeitherFormatStream", Fixture::Text, "no schedule here\n", {"-o"}, kNotLoaded},
        UnloadableSchedule{
            "UnreadableWrite", Fixture::Unreadable, kDamaged, {"-w", "out.wav"}, kNotLoaded},
        UnloadableSchedule{"NoLengthWrite",
                           Fixture::Text,
                           kNoLength,
                           {"-w", "out.wav"},
                           "Schedule lasts no time at all, nothing rendered:"},
        UnloadableSchedule{"NoLengthStream",
                           Fixture::Text,
                           kNoLength,
                           {"-o"},
                           "Schedule lasts no time at all, nothing rendered:"}),
    [](const testing::TestParamInfo<UnloadableSchedule> &info) { return info.param.name; });

namespace {

enum class Link { None, Symbolic, Hard };

struct SameFile {
  const char *name;
  Link link;             // made as "link.sonaxis" to the schedule "s.sonaxis"
  std::string target;    // what -w names
  bool absolute;         // -w names the target by its absolute path
  std::string schedule;  // the schedule file named, "" for the default one
};

void PrintTo(const SameFile &c, std::ostream *os) { *os << c.name; }

class ConsoleWriteOverSchedule : public testing::TestWithParam<SameFile> {};

}  // namespace

// Rendering into the schedule itself would destroy it, and the next start would import the
// audio file as a plain-text schedule: refused before anything is written.
TEST_P(ConsoleWriteOverSchedule, IsRefusedAndTheScheduleStaysIntact) {
  const SameFile &c = GetParam();
  ScratchDir dir;
  writeSchedule(dir / "s.sonaxis", 1, 0.5);
  if (c.link == Link::Symbolic) std::filesystem::create_symlink("s.sonaxis", dir / "link.sonaxis");
  if (c.link == Link::Hard)
    std::filesystem::create_hard_link(dir / "s.sonaxis", dir / "link.sonaxis");
  const std::filesystem::path scheduleFile =
      dir / (c.schedule.empty() ? "schedule.sonaxis" : c.schedule);
  std::vector<std::string> args{"-w", c.absolute ? (dir / c.target).string() : c.target};
  if (!c.schedule.empty()) args.push_back(c.schedule);
  const std::string before = c.schedule.empty() ? main_DefaultSchedule : readFile(scheduleFile);
  ConsoleProcess process(args, dir.path());
  ASSERT_TRUE(process.waitExit(30));
  EXPECT_EQ(process.exitCode(), 1);
  EXPECT_EQ(readFile(scheduleFile), before) << "the schedule was written over";
  EXPECT_NE(process.err().find(
                "#Error# Not writing over the schedule file being rendered: " + args[1] + "\n"),
            std::string::npos)
      << process.err();
  EXPECT_EQ(process.err().find("Writing WAV data"), std::string::npos) << process.err();
}

INSTANTIATE_TEST_SUITE_P(
    Names, ConsoleWriteOverSchedule,
    testing::Values(
        SameFile{"SameName", Link::None, "s.sonaxis", false, "s.sonaxis"},
        SameFile{"OtherPathToIt", Link::None, "./s.sonaxis", false, "s.sonaxis"},
        SameFile{"AbsolutePath", Link::None, "s.sonaxis", true, "s.sonaxis"},
        SameFile{"WriteThroughSymbolicLink", Link::Symbolic, "link.sonaxis", false, "s.sonaxis"},
        SameFile{"ScheduleThroughSymbolicLink", Link::Symbolic, "s.sonaxis", false, "link.sonaxis"},
        SameFile{"HardLink", Link::Hard, "link.sonaxis", false, "s.sonaxis"},
        SameFile{"DefaultScheduleFile", Link::None, "schedule.sonaxis", false, ""}),
    [](const testing::TestParamInfo<SameFile> &info) { return info.param.name; });

// -s writes the two-voice default with what a new schedule has: no title, description or
// author, one pass, full overall volumes, channels not swapped; nothing of the loaded file
// passes into it, even when that file could not be loaded.
TEST(ConsoleDefaultSchedule, WritesNewScheduleSettingsWhateverWasLoaded) {
  const char *const settings =
      "<schedule><sonaxisfile_version>1.20070707</sonaxisfile_version><title>Mine</title>"
      "<schedule_description>Long</schedule_description><author>Me</author>"
      "<voicecount>1</voicecount><totalentrycount>1</totalentrycount><loops>0</loops>"
      "<overallvolume_left>0.3</overallvolume_left><overallvolume_right>0.4"
      "</overallvolume_right><stereoswap>1</stereoswap>";
  const std::string loadable = std::string(settings) +
                               "<voice><type>0</type><entries><entry parent=\"0\" duration=\"5\" "
                               "volume_left=\"0.5\" volume_right=\"0.5\" beatfreq=\"4\" "
                               "basefreq=\"200\" state=\"0\"/></entries></voice></schedule>";
  const std::string damaged = std::string(settings) + "<voice><entr";
  for (const std::string &loaded : {loadable, damaged}) {
    ScratchDir dir;
    writeFile(dir / "mine.sonaxis", loaded);
    ConsoleProcess process({"-s", "mine.sonaxis"}, dir.path());
    ASSERT_TRUE(process.waitExit(30));
    EXPECT_EQ(process.exitCode(), 0);
    const std::string written = readFile(dir / "schedule.sonaxis");
    for (const char *line :
         {"<title></title>\n", "<schedule_description></schedule_description>\n",
          "<author></author>\n", "<voicecount>2</voicecount>\n", "<loops>1</loops>\n",
          "<overallvolume_left>1</overallvolume_left>\n",
          "<overallvolume_right>1</overallvolume_right>\n", "<stereoswap>0</stereoswap>\n",
          "<description>Voice 0</description>\n", "<description>Pink Noise Voice</description>\n"})
      EXPECT_NE(written.find(line), std::string::npos) << line << " missing in\n" << written;
    EXPECT_EQ(readFile(dir / "mine.sonaxis"), loaded);
  }
}
