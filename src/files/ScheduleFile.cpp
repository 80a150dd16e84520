// The .sonaxis schedule file: its writer, its two-pass reader (count, then fill the snapshot
// buffer and let the graph rebuild itself from it), and the schedule information strings.
#include "files/SonaxisFiles.h"

#include "base/SonaxisBase.h"
#include "loader/SonaxisLoader.h"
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

// The five real fields of an entry, in the order the writer puts them on the line (beat
// frequency before base frequency); `parent` and `state` are the entry's two integers.
struct RealField {
  const char *name;
  double SG_DataPoint::*member;
};
constexpr RealField kRealFields[] = {
    {"duration", &SG_DataPoint::duration},       {"volume_left", &SG_DataPoint::volume_left},
    {"volume_right", &SG_DataPoint::volume_right}, {"beatfreq", &SG_DataPoint::beatfreq},
    {"basefreq", &SG_DataPoint::basefreq},
};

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

int clampedDifference(long long a, long long b) {
  const long long d = a > b ? a - b : b - a;
  return d > INT_MAX ? INT_MAX : int(d);
}

// ---- Writing --------------------------------------------------------------------------------

// "%g" without the locale: six significant digits, a point in every language.
void appendReal(std::string &out, double value) {
  char buffer[G_ASCII_DTOSTR_BUF_SIZE];
  out += g_ascii_formatd(buffer, sizeof buffer, "%g", value);
}

// Markup escaping needs valid UTF-8 (a file name in another encoding would otherwise make the
// whole file unreadable); invalid bytes become replacement characters.
std::string textOf(const char *text) {
  if (text == nullptr) return "[none]";
  GCharPtr valid(g_utf8_make_valid(text, -1));
  GCharPtr escaped(g_markup_escape_text(valid.get(), -1));
  return escaped.get();
}

std::string realOf(double v) {
  std::string s;
  appendReal(s, v);
  return s;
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
  appendElement(out, "voicecount", std::to_string(voices));
  appendElement(out, "totalentrycount", std::to_string(points));
  appendElement(out, "loops", std::to_string(BB_Loops.load()));
  appendElement(out, "overallvolume_left", realOf(BB_VolumeOverall_left.load()));
  appendElement(out, "overallvolume_right", realOf(BB_VolumeOverall_right.load()));
  appendElement(out, "stereoswap", std::to_string(BB_StereoSwap.load()));

  int position = 0;
  for (SG_Voice *voice = SG_FirstVoice; voice != nullptr; voice = voice->NextVoice, ++position) {
    int count = 0, selected = 0;
    SG_CountVoiceDPs(voice, &count, &selected);
    out += "<voice>\n";
    appendElement(out, "description", textOf(voice->description));
    appendElement(out, "id", std::to_string(position));
    appendElement(out, "type", std::to_string(voice->type));
    appendElement(out, "voice_state", std::to_string(voice->state));
    appendElement(out, "voice_hide", std::to_string(voice->hide));
    appendElement(out, "voice_mute", std::to_string(voice->mute));
    appendElement(out, "entrycount", std::to_string(count));
    out += "<entries>\n";
    const std::string parent = std::to_string(position);
    for (SG_DataPoint *p = voice->FirstDataPoint; p != nullptr; p = p->NextDataPoint) {
      out += "<entry parent=\"";
      out += parent;
      for (const RealField &field : kRealFields) {
        out += "\" ";
        out += field.name;
        out += "=\"";
        appendReal(out, p->*field.member);
      }
      out += "\" state=\"";
      out += std::to_string(p->state);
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
    MAIN_ERR(exists ? "Failed to write file, the old one is kept:" : "Failed to write file:",
             (target + ": " + g_strerror(error)).c_str());
  }
}

// ---- Reading --------------------------------------------------------------------------------

SG_Voice *stagedVoice() {
  if (!staged || voiceIndex < 0 || voiceIndex >= SG_UndoRedo.TotalVoiceCount) return nullptr;
  return &SG_UndoRedo.Voice[voiceIndex];
}

SG_DataPoint *stagedPoint(int index) {
  if (!staged || index < 0 || index >= SG_UndoRedo.TotalDataPointCount) return nullptr;
  return &SG_UndoRedo.DPdata[index];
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
  SG_DataPoint *point = stagedPoint(index);  // null: a field outside the staged entries
  if (strcmp(name, "parent") == 0) {
    // The voice's position, kept plus one as the record's grouping key.
    if (point) point->parent = reinterpret_cast<SG_Voice *>(intptr_t(readInt(value)) + 1);
    return 0;
  }
  if (strcmp(name, "state") == 0) {
    if (point) point->state = readInt(value);
    return 0;
  }
  for (const RealField &field : kRealFields) {
    if (strcmp(name, field.name) != 0) continue;
    if (!point) return 0;
    double v = readReal(value);
    // A negative length would put a point before its predecessor; it counts as empty.
    if (field.member == &SG_DataPoint::duration && v < 0.0) v = 0.0;
    point->*field.member = v;
    return 0;
  }
  return 1;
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

  // Both passes parse the same bytes, read once: the counts the staging area is sized from
  // are then those of the text that fills it. A file that cannot be read at all is neither
  // this format nor the old one.
  gchar *raw = nullptr;
  gsize length = 0;
  GError *error = nullptr;
  if (!g_file_get_contents(filename, &raw, &length, &error)) {
    fprintf(stderr, "%s\n", error->message);
    g_error_free(error);
    return -1;
  }
  const GCharPtr text(raw);

  SetUserParserXMLHandler(main_XMLParser_counter);
  const bool wellFormed = ParserXML_parse_gchararray_xml(text.get(), long(length)) == 0;
  if (!wellFormed) MAIN_DBG("Counting pass failed:", filename);
  MAIN_DBG("Voices counted:", main_ParserXML_VoiceCount);
  MAIN_DBG("Entries counted:", main_ParserXML_EntryCount);

  // The staging area is sized from the true counts before the data pass, so neither the order
  // of the header elements nor what their counts claim can send data outside it. Text that is
  // not well formed stages nothing, which leaves the undo snapshot alone. Entries outside any
  // voice still need a voice record.
  voiceIndex = 0;
  entryIndex = 0;
  staged = false;
  if (wellFormed && main_ParserXML_EntryCount > 0) {
    const int voices = main_ParserXML_VoiceCount > 0 ? main_ParserXML_VoiceCount : 1;
    if (SG_AllocateBackupData(&SG_UndoRedo, voices, main_ParserXML_EntryCount) != 1) {
      MAIN_ERR("Not enough memory to read", filename);
      return -1;
    }
    staged = true;
  }

  // The data pass also runs over a damaged text: the part before the damage sets the header
  // values, and its format-version element tells a damaged schedule from an old text file.
  SetUserParserXMLHandler(main_XMLParser);
  const bool parsed = ParserXML_parse_gchararray_xml(text.get(), long(length)) == 0;
  staged = false;

  if (parsed) {
    if (main_ParserXML_EntryCount == 0) {
      // Well formed, but without a single entry: there is nothing to load, and the schedule on
      // screen stays as it is.
      MAIN_ERR("No schedule entries in", filename);
      return -1;
    }
    SG_RestoreDataPoints(graphView, merge);  // rebuilds the graph and redraws it
    main_Window().UpdateGUI_UserDataInfo();
  } else {
    if (main_Sonaxis2File != 0) {
      MAIN_ERR("Damaged schedule file, not loaded:", filename);
      return -1;
    }
    // Not this format: try the first generation's plain text. In console mode nobody is
    // asked; the import either happens or changes nothing.
    if (main_sonaxis_guiflag == 1 &&
        main_Window().MessageDialogBox("Is this a Sonaxis 1 file?", 1, 4) != 1)
      return -1;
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
  if (main_sonaxis_guiflag == 1) {
    main_Window().UpdateGUI_FileInfo(main_sCurrentSonaxisFilenameAndPath.c_str());
    main_Window().UpdateGUI_Voices();
    main_Window().OnButton_Stop();
  }
  return 0;
}
