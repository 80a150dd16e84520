// The .sonaxis schedule file: its writer, its two-pass reader (count, then fill the snapshot
// buffer and let the graph rebuild itself from it), and the schedule information strings.
#include "files/SonaxisFiles.h"

#include "app/SonaxisMain.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"
#include "net/RadozedOru.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

char *main_Info_Title = nullptr;
char *main_Info_Description = nullptr;
char *main_Info_Author = nullptr;
int main_Sonaxis2File = 0;
int main_ParserXML_VoiceCount = 0;
int main_ParserXML_EntryCount = 0;

namespace {

// The comment at the top of every written file; readers skip it.
constexpr const char *kHeaderComment = "<!-- See: https://sonaxis2.example.org/ -->";

// Where the data pass is: the voice record and the point record it fills next.
int voiceIndex = 0;
int entryIndex = 0;
// True while SG_UndoRedo is sized for the file being read; data outside it is ignored.
bool staged = false;

struct GFree {
  void operator()(gchar *p) const { g_free(p); }
};
struct Free {
  void operator()(char *p) const { free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

// ---- Numbers --------------------------------------------------------------------------------

// atoi's reading (blanks, sign, digits; no digits gives 0) with saturation instead of the
// undefined overflow, since the text comes from a file.
int readInt(const char *text) {
  const long long v = std::strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

// g_ascii_strtod also reads "nan" and "inf"; neither means anything in a schedule, and either
// would poison the engine's frame arithmetic, so they read as 0.
double readReal(const char *text) {
  const double v = g_ascii_strtod(text, nullptr);
  return std::isfinite(v) ? v : 0.0;
}

void appendReal(std::string &out, double value) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  out += g_ascii_formatd(buffer, sizeof buffer, "%g", value);
}

void appendInt(std::string &out, long long value) { out += std::to_string(value); }

int clampedDifference(long long a, long long b) {
  const long long d = a > b ? a - b : b - a;
  return d > INT_MAX ? INT_MAX : int(d);
}

// ---- Writing --------------------------------------------------------------------------------

// Markup escaping needs valid UTF-8 (a file name in another encoding would otherwise make the
// whole file unreadable); invalid bytes become replacement characters.
void appendText(std::string &out, const char *text) {
  if (text == nullptr) {
    out += "[none]";
    return;
  }
  GCharPtr valid(g_utf8_make_valid(text, -1));
  GCharPtr escaped(g_markup_escape_text(valid.get(), -1));
  out += escaped.get();
}

void appendElement(std::string &out, const char *name, const std::string &content) {
  out += '<';
  out += name;
  out += '>';
  out += content;
  out += "</";
  out += name;
  out += ">\n";
}

std::string textOf(const char *text) {
  std::string s;
  appendText(s, text);
  return s;
}
std::string realOf(double v) {
  std::string s;
  appendReal(s, v);
  return s;
}
std::string intOf(long long v) { return std::to_string(v); }

// The local time in the layout of asctime, always with English names, ending in a line feed.
std::string asctimeNow() {
  static const char *const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char *const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[t.tm_wday % 7],
           months[t.tm_mon % 12], t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
  return buffer;
}

std::string scheduleText(int voices, int points) {
  std::string out;
  out.reserve(600 + size_t(points) * 140);
  out += kHeaderComment;
  out += "\n<schedule>\n";
  appendElement(out, "sonaxisfile_version", main_SONAXISFILE_VERSION);
  appendElement(out, "sonaxis_version", main_SonaxisVersion);
  appendElement(out, "date", asctimeNow());
  appendElement(out, "title", textOf(main_Info_Title));
  appendElement(out, "schedule_description", textOf(main_Info_Description));
  appendElement(out, "author", textOf(main_Info_Author));
  appendElement(out, "totaltime", realOf(SG_TotalScheduleDuration));
  appendElement(out, "voicecount", intOf(voices));
  appendElement(out, "totalentrycount", intOf(points));
  appendElement(out, "loops", intOf(BB_Loops.load()));
  appendElement(out, "overallvolume_left", realOf(BB_VolumeOverall_left.load()));
  appendElement(out, "overallvolume_right", realOf(BB_VolumeOverall_right.load()));
  appendElement(out, "stereoswap", intOf(BB_StereoSwap.load()));

  int position = 0;
  for (SG_Voice *voice = SG_FirstVoice; voice != nullptr; voice = voice->NextVoice, ++position) {
    int count = 0;
    for (SG_DataPoint *p = voice->FirstDataPoint; p != nullptr; p = p->NextDataPoint) ++count;
    out += "<voice>\n";
    appendElement(out, "description", textOf(voice->description));
    appendElement(out, "id", intOf(position));
    appendElement(out, "type", intOf(voice->type));
    appendElement(out, "voice_state", intOf(voice->state));
    appendElement(out, "voice_hide", intOf(voice->hide));
    appendElement(out, "voice_mute", intOf(voice->mute));
    appendElement(out, "entrycount", intOf(count));
    out += "<entries>\n";
    for (SG_DataPoint *p = voice->FirstDataPoint; p != nullptr; p = p->NextDataPoint) {
      out += "<entry parent=\"";
      appendInt(out, position);
      out += "\" duration=\"";
      appendReal(out, p->duration);
      out += "\" volume_left=\"";
      appendReal(out, p->volume_left);
      out += "\" volume_right=\"";
      appendReal(out, p->volume_right);
      out += "\" beatfreq=\"";
      appendReal(out, p->beatfreq);
      out += "\" basefreq=\"";
      appendReal(out, p->basefreq);
      out += "\" state=\"";
      appendInt(out, p->state);
      out += "\"/>\n";
    }
    out += "</entries>\n</voice>\n";
  }
  out += "</schedule>\n";
  return out;
}

bool writeAll(int fd, const std::string &text) {
  const char *p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= size_t(n);
  }
  return true;
}

// Replaces `filename` by `text` so that the old file survives any failure: the text goes to a
// new file beside it, which is flushed to disk and only then renamed over the old one.
// A symbolic link is followed, so the file it points to is the one replaced.
void replaceFile(const char *filename, const std::string &text) {
  std::string target = filename;
  struct stat old;
  const bool exists = stat(filename, &old) == 0;
  if (exists) {
    std::unique_ptr<char, Free> resolved(realpath(filename, nullptr));
    if (resolved) target = resolved.get();
  }

  std::string temporary = target + ".XXXXXX";
  const int fd = g_mkstemp_full(&temporary[0], O_WRONLY, 0666);
  if (fd < 0) {
    MAIN_ERR("Failed to open file for writing!");
    return;
  }
  // A replaced file keeps its permissions; a new one gets the usual 0666 less the umask.
  bool ok = !exists || fchmod(fd, old.st_mode & 07777) == 0;
  ok = ok && writeAll(fd, text) && fsync(fd) == 0;
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) {
    const int error = errno;
    g_unlink(temporary.c_str());
    MAIN_ERR(("Failed to write file, the old one is kept: " + target + ": " +
              g_strerror(error)).c_str());
  }
}

// ---- Reading --------------------------------------------------------------------------------

bool isEntryField(const char *name) {
  static const char *const fields[] = {"parent",       "duration", "volume_left", "volume_right",
                                       "beatfreq",     "basefreq", "state"};
  for (const char *field : fields)
    if (strcmp(name, field) == 0) return true;
  return false;
}

SG_Voice *stagedVoice() {
  if (!staged || voiceIndex < 0 || voiceIndex >= SG_UndoRedo.TotalVoiceCount) return nullptr;
  return &SG_UndoRedo.Voice[voiceIndex];
}

void reportCount(const char *larger, const char *smaller, long long listed, long long actual) {
  if (listed > actual) MAIN_ERR(larger, clampedDifference(listed, actual));
  if (listed < actual) MAIN_ERR(smaller, clampedDifference(listed, actual));
}

void readVersion(const char *value) {
  main_Sonaxis2File = ~0;
  voiceIndex = 0;
  entryIndex = 0;
  if (strcmp(value, main_SONAXISFILE_VERSION) != 0) {
    MAIN_ERR("Unknown File Version...");
    MAIN_ERR("Expected:");
    MAIN_ERR(main_SONAXISFILE_VERSION);
    MAIN_ERR("Got:");
    MAIN_ERR(value);
  }
}

// A header or voice element's text; anything not listed is ignored.
void readElementText(const char *element, const char *value) {
  if (strcmp(element, "sonaxisfile_version") == 0) {
    readVersion(value);
  } else if (strcmp(element, "title") == 0) {
    SG_StringAllocateAndCopy(&main_Info_Title, value);
  } else if (strcmp(element, "schedule_description") == 0) {
    SG_StringAllocateAndCopy(&main_Info_Description, value);
  } else if (strcmp(element, "author") == 0) {
    SG_StringAllocateAndCopy(&main_Info_Author, value);
  } else if (strcmp(element, "voicecount") == 0) {
    reportCount("Listed voice count larger than actual count by",
                "Listed voice count smaller than actual count by", readInt(value),
                main_ParserXML_VoiceCount);
  } else if (strcmp(element, "totalentrycount") == 0) {
    reportCount("Listed entry count larger than actual count by",
                "Listed entry count smaller than actual count by", readInt(value),
                main_ParserXML_EntryCount);
  } else if (strcmp(element, "loops") == 0) {
    main_SetLoops(unsigned(readInt(value)));
  } else if (strcmp(element, "overallvolume_left") == 0) {
    BB_VolumeOverall_left.store(readReal(value));
  } else if (strcmp(element, "overallvolume_right") == 0) {
    BB_VolumeOverall_right.store(readReal(value));
  } else if (strcmp(element, "stereoswap") == 0) {
    BB_StereoSwap.store(readInt(value));
  } else if (SG_Voice *voice = stagedVoice()) {
    if (strcmp(element, "description") == 0) {
      SG_StringAllocateAndCopy(&voice->description, value);
    } else if (strcmp(element, "type") == 0) {
      // The graph and the engine know three voice types; anything else plays as a tone.
      const int type = readInt(value);
      voice->type = (type >= BB_VOICETYPE_BINAURALBEAT && type <= BB_VOICETYPE_PCM) ? type : 0;
    } else if (strcmp(element, "voice_state") == 0) {
      voice->state = readInt(value);
    } else if (strcmp(element, "voice_hide") == 0) {
      voice->hide = readInt(value);
    } else if (strcmp(element, "voice_mute") == 0) {
      voice->mute = readInt(value);
    }
  }
}

}  // namespace

void main_ResetScheduleInfo() {
  SG_StringAllocateAndCopy(&main_Info_Title, "");
  SG_StringAllocateAndCopy(&main_Info_Description, "");
  SG_StringAllocateAndCopy(&main_Info_Author, "");
}

void main_WriteDefaultFile() {
  main_sCurrentSonaxisFilenameAndPath.clear();
  main_SetupPathsAndFiles(1);
  replaceFile(main_sCurrentSonaxisFilenameAndPath.c_str(),
              std::string(main_DefaultSchedule));
}

void main_XMLWriteFile(const char *filename) {
  if (filename == nullptr) return;
  int voices = 0, voicesWithSelected = 0, points = 0, selected = 0;
  SG_CountAllData(&voices, &voicesWithSelected, &points, &selected);
  if (points == 0) {
    MAIN_DBG("No data points, not writing", filename);
    return;
  }
  SG_GetScheduleLimits();  // the total time written is the schedule's length now
  replaceFile(filename, scheduleText(voices, points));
}

int main_XMLEventDataParser(const char *name, const char *value, int index) {
  if (!isEntryField(name)) return 1;
  if (!staged || index < 0 || index >= SG_UndoRedo.TotalDataPointCount) return 0;
  SG_DataPoint &point = SG_UndoRedo.DPdata[index];
  switch (name[0]) {
    case 'p':  // parent: the voice's position, kept plus one as the record's grouping key
      point.parent = reinterpret_cast<SG_Voice *>(intptr_t(readInt(value)) + 1);
      break;
    case 'd': {
      // A negative length would put a point before its predecessor; it counts as empty.
      const double duration = readReal(value);
      point.duration = duration > 0.0 ? duration : 0.0;
      break;
    }
    case 'v':
      (name[7] == 'l' ? point.volume_left : point.volume_right) = readReal(value);
      break;
    case 'b':
      (name[1] == 'e' ? point.beatfreq : point.basefreq) = readReal(value);
      break;
    case 's':
      point.state = readInt(value);
      break;
  }
  return 0;
}

void main_XMLParser_counter(const char *element, const char *attribute, const char *value) {
  if (attribute != nullptr || value != nullptr) return;
  if (strcmp(element, "entry") == 0) {
    if (main_ParserXML_EntryCount < INT_MAX) ++main_ParserXML_EntryCount;
  } else if (strcmp(element, "voice") == 0) {
    if (main_ParserXML_VoiceCount < INT_MAX) ++main_ParserXML_VoiceCount;
  }
}

void main_XMLParser(const char *element, const char *attribute, const char *value) {
  if (attribute != nullptr) {
    main_XMLEventDataParser(attribute, value, entryIndex);
  } else if (value != nullptr) {
    if (main_XMLEventDataParser(element, value, entryIndex) != 0) readElementText(element, value);
  } else if (strcmp(element, "entry") == 0) {
    if (entryIndex < INT_MAX) ++entryIndex;
  } else if (strcmp(element, "voice") == 0) {
    if (voiceIndex < INT_MAX) ++voiceIndex;
  }
}

int main_XMLReadFile(const char *filename, GtkWidget *graphView, int merge) {
  if (filename == nullptr) return -1;
  main_Sonaxis2File = 0;
  main_SetLoops(1);
  for (char **info : {&main_Info_Title, &main_Info_Description, &main_Info_Author}) {
    if (*info == nullptr)
      SG_StringAllocateAndCopy(info, "");
    else
      (*info)[0] = '\0';
  }
  BB_ResetAllVoices();
  main_ParserXML_VoiceCount = 0;
  main_ParserXML_EntryCount = 0;

  SetUserParserXMLHandler(main_XMLParser_counter);
  const int counted = ParserXML_parse_file_xml(filename);
  if (counted != 0) MAIN_DBG("Counting pass failed:", filename);
  MAIN_DBG("Voices counted:", main_ParserXML_VoiceCount);
  MAIN_DBG("Entries counted:", main_ParserXML_EntryCount);

  // The staging area is sized from the true counts before the data pass, so neither the order
  // of the header elements nor what their counts claim can send data outside it. A file that
  // cannot be parsed leaves the undo snapshot alone. Entries outside any voice still need a
  // voice record.
  staged = false;
  voiceIndex = 0;
  entryIndex = 0;
  if (counted == 0 && main_ParserXML_EntryCount > 0) {
    const int voices = main_ParserXML_VoiceCount > 0 ? main_ParserXML_VoiceCount : 1;
    staged = SG_AllocateBackupData(&SG_UndoRedo, voices, main_ParserXML_EntryCount) == 1;
    if (!staged) MAIN_ERR((std::string("Not enough memory to read ") + filename).c_str());
  }

  SetUserParserXMLHandler(main_XMLParser);
  const int parsed = ParserXML_parse_file_xml(filename);
  const bool filled = staged;
  staged = false;

  if (parsed == 0) {
    if (!filled) {
      // Well formed, but without a single entry: there is nothing to load, and the schedule on
      // screen stays as it is.
      MAIN_ERR((std::string("No schedule entries in ") + filename).c_str());
      return -1;
    }
    SG_RestoreDataPoints(graphView, merge);
    SG_DrawGraph(graphView);
  } else {
    if (main_Sonaxis2File != 0) {
      MAIN_ERR((std::string("Damaged schedule file, not loaded: ") + filename).c_str());
      return -1;
    }
    // Not this format: try the first generation's plain text. In console mode nobody is
    // asked; the import either happens or changes nothing.
    if (main_SONAXIS1FILE_SchedFilenameToSchedule(filename) != 1) return -1;
    SG_ConvertDataToXY(graphView);
    SG_GraphHasChanged = 1;
    SG_DataHasChanged = 1;
  }

  main_sCurrentSonaxisFilenameAndPath = filename;
  main_LoadBinauralBeatSoundEngine();
  const unsigned fingerprint = SN_Running_GetScheduleFingerprint();
  if (SN_DebugFlag)
    fprintf(stderr, "%s %d: %s %u\n", "ScheduleFile.cpp", __LINE__, "Full Schedule Fingerprint:",
            fingerprint);
  return 0;
}
