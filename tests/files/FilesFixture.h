// Helpers shared by the schedule-file tests: temporary directories, whole-file I/O, building a
// schedule graph from a table and reading one back as plain values.
#pragma once

#include "../app/ConsoleProcess.h"
#include "app/SonaxisMain.h"
#include "engine/BinauralBeat.h"
#include "files/SonaxisFiles.h"
#include "graph/ScheduleGUI.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <sstream>
#include <string>
#include <vector>

namespace files_test {

struct Point {
  double duration, volume_left, volume_right, beatfreq, basefreq;
  int state;
  bool operator==(const Point &o) const {
    return duration == o.duration && volume_left == o.volume_left &&
           volume_right == o.volume_right && beatfreq == o.beatfreq && basefreq == o.basefreq &&
           state == o.state;
  }
};

struct Voice {
  std::string description;
  int type, state, hide, mute;
  std::vector<Point> points;
  bool operator==(const Voice &o) const {
    return description == o.description && type == o.type && state == o.state && hide == o.hide &&
           mute == o.mute && points == o.points;
  }
};

inline std::ostream &operator<<(std::ostream &os, const Point &p) {
  return os << "{" << p.duration << ", " << p.volume_left << ", " << p.volume_right << ", "
            << p.beatfreq << ", " << p.basefreq << ", " << p.state << "}";
}
inline std::ostream &operator<<(std::ostream &os, const Voice &v) {
  os << "Voice{\"" << v.description << "\", type " << v.type << ", state " << v.state << ", hide "
     << v.hide << ", mute " << v.mute << ", points";
  for (const Point &p : v.points) os << " " << p;
  return os << "}";
}

// Replaces the graph by these voices.
inline void buildGraph(const std::vector<Voice> &voices) {
  SG_SetupDefaultDataPoints(0);
  for (const Voice &v : voices) {
    SG_Voice *voice = SG_AddNewVoiceToEnd(SG_FirstVoice, v.type);
    if (SG_FirstVoice == nullptr) SG_FirstVoice = voice;
    SG_StringAllocateAndCopy(&voice->description, v.description.c_str());
    voice->state = v.state;
    voice->hide = v.hide;
    voice->mute = v.mute;
    SG_DataPoint *last = nullptr;
    for (const Point &p : v.points)
      last = SG_AddNewDataPointToEnd(last, voice, p.duration, p.beatfreq, p.volume_left,
                                     p.volume_right, p.basefreq, p.state);
  }
}

// The graph as plain values.
inline std::vector<Voice> graphVoices() {
  std::vector<Voice> voices;
  for (SG_Voice *v = SG_FirstVoice; v != nullptr; v = v->NextVoice) {
    Voice out{v->description ? v->description : "", v->type, v->state, v->hide, v->mute, {}};
    for (SG_DataPoint *p = v->FirstDataPoint; p != nullptr; p = p->NextDataPoint)
      out.points.push_back(
          {p->duration, p->volume_left, p->volume_right, p->beatfreq, p->basefreq, p->state});
    voices.push_back(out);
  }
  return voices;
}

inline int graphPointCount() {
  int n = 0;
  for (const Voice &v : graphVoices()) n += int(v.points.size());
  return n;
}

// A fresh directory, removed with its files at the end of the test; its files are named by
// plain strings, as the readers and writers take them.
class TempDir : public sonaxis_test::ScratchDir {
 public:
  std::string file(const std::string &name) const { return (*this / name).string(); }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    GDir *dir = g_dir_open(path().c_str(), 0, nullptr);
    if (dir != nullptr) {
      while (const char *name = g_dir_read_name(dir)) out.push_back(name);
      g_dir_close(dir);
    }
    return out;
  }
};

using sonaxis_test::readFile;
using sonaxis_test::writeFile;

// What a value becomes after being written with six significant digits and read back.
inline double sixDigits(double v) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  return g_ascii_strtod(g_ascii_formatd(buffer, sizeof buffer, "%g", v), nullptr);
}

// Drops the "<date>...\n</date>" lines, which hold the time of writing.
inline std::string withoutDate(const std::string &text) {
  const size_t start = text.find("<date>");
  const size_t end = text.find("</date>\n");
  if (start == std::string::npos || end == std::string::npos) return text;
  return text.substr(0, start) + text.substr(end + 8);
}

// An empty graph, engine and information, as before the first load.
inline void resetState() {
  SG_SetupDefaultDataPoints(0);
  SG_CleanupBackupData(&SG_UndoRedo);
  BB_CleanupVoices();
  BB_Loops.store(1);
  BB_LoopCount.store(1);
  BB_VolumeOverall_left.store(1.0);
  BB_VolumeOverall_right.store(1.0);
  BB_StereoSwap.store(0);
  main_ResetScheduleInfo();
  main_sCurrentSonaxisFilenameAndPath.clear();
}

}  // namespace files_test
