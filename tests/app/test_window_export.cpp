// The window's audio export with every dialog answered through the run hook: the final file
// name from the typed name and the chosen format, the format list and its remembered choice,
// the filters, the file read back against the engine's own stream, Stop and Play while the
// writer runs, the endless-loop question, a folder that cannot be written, and the MP3 command.
#include <sndfile.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

#include "../engine/EngineFixture.h"
#include "DialogAnswers.h"
#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"

namespace {

using namespace windowtest;

// The position of a major format in the export dialog's list (the writable formats in
// libsndfile's order), or -1.
int ListPosition(int major) {
  // Counts only the formats that the program's own check accepts, because the dialog lists no
  // others. If the second of three formats were refused, the third would have position 1, not 2.
  int count = 0, position = 0;
  sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
  for (int i = 0; i < count; ++i) {
    SF_FORMAT_INFO info{};
    // The same field carries the index into the call and the format out of it.
    info.format = i;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info);
    if (!main_CheckSndfileFormat(info.format)) continue;
    // The mask removes the subtype and byte order bits, leaving the container type to compare.
    if ((info.format & SF_FORMAT_TYPEMASK) == major) return position;
    ++position;
  }
  return -1;
}

// One voice of two half-second points: a short render.
void ShortGraph(int loops) {
  // The old graph has to go before a new one is set up; the new voice then becomes the first voice
  // of the empty graph.
  SG_Cleanup();
  SG_Init(main_pixmap_Graph);
  SG_Voice *v = SG_AddNewVoiceToEnd(nullptr, 0);
  SG_FirstVoice = v;
  SG_DataPoint *p = SG_AddNewDataPointToEnd(nullptr, v, 0.5, 10, 0.5, 0.5, 200, 0);
  SG_AddNewDataPointToEnd(p, v, 0.5, 4, 0.5, 0.5, 300, 0);
  SG_ConvertDataToXY(main_drawing_area);
  // The fixed seed makes a render repeatable: calling this function twice gives two renders that
  // can be compared byte by byte. It is set before the schedule is loaded so that loading starts
  // from the same state too.
  BB_SeedRand(3676, 2676862);
  main_LoadBinauralBeatSoundEngine();
  // 0 loops means endless, which the test of the endless export relies on.
  main_SetLoops(unsigned(loops));
  BB_Reset();
}

// The samples are interleaved, left and right in turn, so there are two for each frame.
struct ReadBack {
  SF_INFO info{};
  std::vector<short> samples;
};

ReadBack Read(const std::string &path) {
  ReadBack r;
  // libsndfile expects the format field to be 0 when it opens a file for reading, which the
  // initialiser of info provides.
  SNDFILE *file = sf_open(path.c_str(), SFM_READ, &r.info);
  EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
  // EXPECT does not leave the function, so a file that failed to open must be caught here. The
  // caller then gets zero frames and no samples.
  if (!file) return r;
  // Room for two channels; sf_readf_short counts in frames and would write past a buffer sized for
  // frames alone.
  r.samples.resize(size_t(r.info.frames) * 2);
  EXPECT_EQ(sf_readf_short(file, r.samples.data(), r.info.frames), r.info.frames);
  sf_close(file);
  return r;
}

// Runs the toolkit (the export's progress display among it) until the writer has ended.
bool WaitForWriter(int seconds) {
  // A hundred rounds of 10 ms make a second. The main loop is run in each round because the
  // progress display works from it.
  for (int i = 0; i < seconds * 100; ++i) {
    Flush();
    if (!main_AudioWriteFile_thread.load()) {
      // 40 rounds of 10 ms are 0.4 s, in which the status bar can still change after the writer
      // has ended.
      for (int j = 0; j < 40; ++j) {  // one more progress tick reports the end
        Flush();
        g_usleep(10000);
      }
      return true;
    }
    g_usleep(10000);
  }
  return false;
}

std::string StatusBar() {
  GtkWidget *label = nullptr;
  // The status bar's frame holds either the label itself or a box around it, so both cases are
  // handled below. With neither, the text is empty.
  GList *children = gtk_container_get_children(GTK_CONTAINER(GTK_STATUSBAR(main_Statusbar)->frame));
  if (children) label = GTK_WIDGET(children->data);
  g_list_free(children);
  if (label && GTK_IS_CONTAINER(label)) return FirstLabel(label);
  return label && GTK_IS_LABEL(label) ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

class Export : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_FALSE(dir_.path().empty());
    main_sonaxis_guiflag = 1;
    ShortGraph(1);
    // These settings are global and outlive a test; -1 stands for no format chosen yet, so each
    // test starts as if before the first export.
    main_AudioWriteFile_formatChoice = -1;
    main_AudioWriteFile_type = SF_FORMAT_WAV;
    main_AudioWriteFile_name = "Sonaxis";
  }
  void TearDown() override {
    // An endless export would go on writing after a failed test. The flag asks the writer to end,
    // and the wait keeps the graph and the temporary folder in place until it has, or 20 s have
    // passed.
    BB_WriteStopFlag.store(1);
    WaitForWriter(20);
    main_sonaxis_guiflag = 0;
  }
  TempDir dir_;
};

TEST_F(Export, FinalNameDropsAKnownExtensionAndAddsTheChosenFormats) {
  const int wav = ListPosition(SF_FORMAT_WAV), aiff = ListPosition(SF_FORMAT_AIFF);
  ASSERT_GE(wav, 0);
  ASSERT_GE(aiff, 0);
  const std::string sub = dir_ / "take.wav";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  // music.wavx loses its ending like music.wav does, while .song is kept as part of the name, and
  // a name that only starts with a dot is not taken for an extension.
  const struct {
    const char *typed;
    int format;
    const char *final;
  } rows[] = {
      {"music.wav", wav, "music.wav"},
      {"music.WAV", wav, "music.wav"},
      {"music", wav, "music.wav"},
      {"my.song", wav, "my.song.wav"},
      {"music.wavx", wav, "music.wav"},
      {".hidden", wav, ".hidden.wav"},
      {"music.wav", aiff, "music.aiff"},
      {"music.AIFF", aiff, "music.aiff"},
      {"music", aiff, "music.aiff"},
      {"my.song", aiff, "my.song.aiff"},
      {"music.wavx", aiff, "music.aiff"},
      {".hidden", aiff, ".hidden.aiff"},
      // A dot in a folder's name is no extension of the file.
      {"take.wav/music", wav, "take.wav/music.wav"},
  };
  AnsweredDialogs dialogs;
  for (const auto &row : rows) {
    // The final name exists already: the question shows it, and No writes nothing.
    const std::string final = dir_ / row.final;
    // The stream is a temporary and closes at the end of the statement, so the content is on the
    // disk before the export looks for the file.
    std::ofstream(final) << "keep";
    Answers().push_back(Choose(dir_ / row.typed, row.format));
    // Refusing to overwrite lets the test read the final name out of the question without
    // rendering audio for each row.
    Answers().push_back(Respond(GTK_RESPONSE_NO));
    main_on_export_audio_to_file_activate();
    EXPECT_EQ(Shown().back().text, final) << row.typed;
    EXPECT_FALSE(main_AudioWriteFile_thread.load());
    std::ifstream in(final);
    std::string content;
    in >> content;
    EXPECT_EQ(content, "keep");
    std::remove(final.c_str());
  }
  EXPECT_EQ(Shown()[0].title, "Save Audio File");
  EXPECT_EQ(Shown()[0].filters, (std::vector<std::string>{"Sonaxis Audio Files", "All Files"}));
}

TEST_F(Export, FirstExportPreselectsWavAndTheChoiceIsRememberedAfterwards) {
  const int wav = ListPosition(SF_FORMAT_WAV), aiff = ListPosition(SF_FORMAT_AIFF);
  AnsweredDialogs dialogs;
  // Cancelling is enough to see which format was preselected, and it must not count as a choice.
  Answers().push_back(Respond(GTK_RESPONSE_CANCEL));
  main_on_export_audio_to_file_activate();
  EXPECT_EQ(Shown().back().format, wav);

  const std::string out = dir_ / "first";
  Answers().push_back(Choose(out, aiff));
  main_on_export_audio_to_file_activate();
  ASSERT_TRUE(WaitForWriter(60));
  EXPECT_EQ(Read(out + ".aiff").info.format, SF_FORMAT_AIFF | SF_FORMAT_PCM_16);

  Answers().push_back(Respond(GTK_RESPONSE_CANCEL));
  // The AIFF export has finished, so this chooser shows what was remembered from it.
  main_on_export_audio_to_file_activate();
  EXPECT_EQ(Shown().back().format, aiff);
}

TEST_F(Export, FileHoldsTheStreamsFramesUpToTheLastWholeBlock) {
  ShortGraph(2);
  AnsweredDialogs dialogs;
  const std::string out = dir_ / "whole song";
  Answers().push_back(Choose(out, ListPosition(SF_FORMAT_WAV)));
  main_on_export_audio_to_file_activate();
  ASSERT_TRUE(WaitForWriter(60));
  EXPECT_EQ(main_AudioWriteFile_name, out + ".wav");
  EXPECT_EQ(StatusBar(), "Audio file written: " + out + ".wav");
  const ReadBack file = Read(out + ".wav");

  // Sets up the same graph, seed and loop count again, so the engine's own stream starts from the
  // same state as the exported one.
  ShortGraph(2);
  MemoryStream stream;
  BB_WriteWAVToStream(stream.file());
  const std::string wav = stream.contents();
  ASSERT_GT(wav.size(), 44u);
  // The WAV header takes 44 bytes and a frame 4, two channels of 16 bits.
  const size_t frames = (wav.size() - 44) / 4;
  EXPECT_EQ(file.info.frames % 16, 0);
  // The writer works in blocks of 16 frames, so the count is rounded up: 88200 frames would need
  // 5513 blocks and give 88208.
  EXPECT_EQ(size_t(file.info.frames), (frames + 15) / 16 * 16);
  ASSERT_GE(file.samples.size(), frames * 2);
  // Compares the frames of the stream only; what fills up the last block is not looked at.
  EXPECT_EQ(std::memcmp(file.samples.data(), wav.data() + 44, frames * 4), 0);
}

TEST_F(Export, EndlessExportAsksFirstRefusesPlayAndASecondExportAndStopsOnStop) {
  ShortGraph(0);
  AnsweredDialogs dialogs;
  // After No there must be no chooser, which the count of one dialog confirms.
  Answers().push_back(Respond(GTK_RESPONSE_NO));
  main_on_export_audio_to_file_activate();
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].text,
            "You are in endless-loop mode. Do you really want to fill all the space on your hard "
            "drive?");

  const std::string out = dir_ / "endless.wav";
  Answers().push_back(Respond(GTK_RESPONSE_YES));
  // No format is given, so the preselected WAV applies and the typed name stays as it is.
  Answers().push_back(Choose(out));
  main_on_export_audio_to_file_activate();
  ASSERT_TRUE(main_AudioWriteFile_thread.load());
  // Waits up to 3 s for 11025 samples, a quarter of a second of sound, so that the following steps
  // meet a writer at work.
  for (int i = 0; i < 300 && BB_CurrentSampleCount.load() < 44100 / 4; ++i) g_usleep(10000);

  main_OnButton_Play(main_buttonPlayPause);
  EXPECT_EQ(sonaxis_pauseflag, -1);
  // There may be no stream at all or one that is not running; PortAudio returns 1 for a running
  // one.
  EXPECT_EQ(playAudio_SoundStream.load() == nullptr ||
                Pa_IsStreamActive(playAudio_SoundStream.load()) != 1,
            true);

  // The endless question comes first here too, and the refusal takes the place of the chooser.
  Answers().push_back(Respond(GTK_RESPONSE_YES));
  Answers().push_back(Respond(GTK_RESPONSE_OK));
  main_on_export_audio_to_file_activate();
  EXPECT_EQ(Shown().back().text, "You are already writing a file.");
  // 0.6 s of main loop, so that the progress display gets its turn before the status bar is read.
  for (int i = 0; i < 60; ++i) {  // the progress while it writes
    Flush();
    g_usleep(10000);
  }
  EXPECT_EQ(StatusBar().rfind("Writing " + out, 0), 0u) << StatusBar();

  main_OnButton_Stop();
  ASSERT_TRUE(WaitForWriter(20));
  // The file must open and hold whole blocks even though the writer was interrupted.
  const ReadBack file = Read(out);
  EXPECT_GT(file.info.frames, 0);
  EXPECT_EQ(file.info.frames % 16, 0);
}

TEST_F(Export, AFolderThatCannotBeWrittenIsReportedOnceAndTheOldFileKept) {
  const std::string locked = dir_ / "locked ü";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  const std::string old = locked + "/old.wav";
  std::ofstream(old) << "old audio";
  // The folder's mode alone would not protect an existing file from being rewritten in place, so
  // the file is made read-only as well. Both must be filled first. The superuser is not bound by
  // these modes, so the test needs an ordinary account.
  ASSERT_EQ(chmod(old.c_str(), 0444), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  AnsweredDialogs dialogs;
  for (const std::string &name : {locked + "/new", old}) {
    Answers().push_back(Choose(name));
    // Only the existing file brings up the overwrite question, so the answers differ: chooser and
    // error for the new name, chooser, question and error for the old one, five dialogs together.
    if (name == old) Answers().push_back(Respond(GTK_RESPONSE_YES));
    Answers().push_back(Respond(GTK_RESPONSE_OK));
    main_on_export_audio_to_file_activate();
    EXPECT_FALSE(main_AudioWriteFile_thread.load());
    const std::string &error = Shown().back().text;
    EXPECT_NE(error.find("cannot be written"), std::string::npos) << error;
    EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  }
  EXPECT_EQ(Shown().size(), 5u);
  // The function returns 0 for a path that exists, so any other value means that no file was left
  // behind.
  EXPECT_FALSE(main_TestPathOrFileExistence((locked + "/new.wav").c_str()) == 0);
  std::ifstream in(old);
  std::string content;
  std::getline(in, content);
  EXPECT_EQ(content, "old audio");
}

TEST_F(Export, FilterStringListsEachWritableExtensionOnceInARow) {
  char text[520];
  main_MakeAudioFormatsFileFilterString(text, 519);
  const std::string s = text;
  EXPECT_EQ(s.rfind("~Sonaxis Audio Files~*.", 0), 0u) << s;
  EXPECT_NE(s.find("*.wav,"), std::string::npos) << s;
  EXPECT_NE(s.find("*.aiff,"), std::string::npos) << s;
  // No extension twice in a row.
  std::vector<std::string> patterns;
  // Each pattern runs from its star to the next comma or tilde. For the last star there is no such
  // end, and substr then takes what remains.
  for (size_t at = s.find('*'); at != std::string::npos; at = s.find('*', at + 1))
    patterns.push_back(s.substr(at, s.find_first_of(",~", at) - at));
  for (size_t i = 1; i < patterns.size(); ++i) EXPECT_NE(patterns[i], patterns[i - 1]) << s;
  EXPECT_EQ(s.substr(s.size() - 12), "~All Files~*");
  char small[16];
  main_MakeAudioFormatsFileFilterString(small, sizeof small);
  // A size of 16 leaves 15 characters and the terminating zero: too small a buffer gets the
  // beginning of the full text.
  EXPECT_EQ(std::string(small), s.substr(0, sizeof small - 1));
}

TEST_F(Export, Mp3CommandOpensTheExportWithMp3ChosenAndWritesAnMp3File) {
  const int mp3 = ListPosition(SF_FORMAT_MPEG), ogg = ListPosition(SF_FORMAT_OGG);
  ASSERT_GE(mp3, 0) << "the list offers MP3";
  ASSERT_GE(ogg, 0) << "the list offers Ogg Vorbis";
  AnsweredDialogs dialogs;
  const std::string out = dir_ / "phone";
  // No format in the answer, so the file is written in whatever the command preselected, which the
  // final name and the file's format then show.
  Answers().push_back(Choose(out));
  main_on_export_mp3_activate();
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].title, "Save Audio File");
  EXPECT_EQ(Shown()[0].format, mp3);
  ASSERT_TRUE(WaitForWriter(60));
  EXPECT_EQ(main_AudioWriteFile_name, out + ".mp3");
  EXPECT_EQ(Read(out + ".mp3").info.format, SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);

  // Ogg Vorbis from the same list, its name ending in .ogg in place of the typed .mp3.
  Answers().push_back(Choose(dir_ / "phone.mp3", ogg));
  main_on_export_audio_to_file_activate();
  ASSERT_TRUE(WaitForWriter(60));
  EXPECT_EQ(main_AudioWriteFile_name, out + ".ogg");
  EXPECT_EQ(Read(out + ".ogg").info.format, SF_FORMAT_OGG | SF_FORMAT_VORBIS);
}

TEST_F(Export, FilterStringListsTheLossyExtensions) {
  char text[520];
  main_MakeAudioFormatsFileFilterString(text, 519);
  const std::string s = text;
  // The comma is part of the search, so a longer extension with the same beginning does not count.
  for (const char *pattern : {"*.mp3,", "*.ogg,", "*.oga,", "*.flac,"})
    EXPECT_NE(s.find(pattern), std::string::npos) << pattern << " in " << s;
}

}  // namespace
