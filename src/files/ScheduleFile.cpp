// The .sonaxis schedule file: its writer, its two-pass reader (count, then fill the snapshot
// buffer and let the graph rebuild itself from it), and the schedule information strings.
#include "files/SonaxisFiles.h"

#include "files/SafeSave.h"

#include "base/SonaxisBase.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"
#include "loader/SonaxisLoader.h"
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
// The snapshot the data pass fills, sized for the file being read; null while none is, and
// data outside it is ignored. It becomes SG_UndoRedo only when the whole file has been read.
SG_BackupData *stage = nullptr;

// What a file's header sets, held back until the whole file has been read: a damaged file must
// leave the schedule, its information and the engine's settings exactly as they were.
struct Header {
  std::string title, description, author;  // emptied by every load
  bool loopsSet = false;
  int loops = 1;  // a load starts from one pass
  bool leftSet = false, rightSet = false, swapSet = false;
  double left = 1.0, right = 1.0;
  int swap = 0;
  // Voices whose type this version does not know, and the first such value: said once per
  // load, however many voices carry one.
  int unknownTypes = 0;
  int firstUnknownType = 0;
};
Header header;

struct Free {
  void operator()(char *p) const { free(p); }
};
using GCharPtr = std::unique_ptr<gchar, main_GFree>;

// The five real fields of an entry, in the order the writer puts them on the line (beat
// frequency before base frequency); `parent` and `state` are the entry's two integers.
struct RealField {
  const char *name;
  double SG_DataPoint::*member;
};
constexpr RealField kRealFields[] = {
    {"duration", &SG_DataPoint::duration},         {"volume_left", &SG_DataPoint::volume_left},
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

// g_ascii_strtod also reads "nan", "inf" and overflowing numbers as infinite; none of them
// means anything in a schedule and any would poison the engine's frame arithmetic, so such a
// value is refused (false, with an error line) and whatever it would have replaced stays.
bool readReal(const char *text, double *out) {
  const double v = g_ascii_strtod(text, nullptr);
  if (!std::isfinite(v)) {
    MAIN_ERR("Not a finite number, ignored:", text);
    return false;
  }
  *out = v;
  return true;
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

// ---- Reading --------------------------------------------------------------------------------

SG_Voice *stagedVoice() {
  if (!stage || voiceIndex < 0 || voiceIndex >= stage->TotalVoiceCount) return nullptr;
  return &stage->Voice[voiceIndex];
}

SG_DataPoint *stagedPoint(int index) {
  if (!stage || index < 0 || index >= stage->TotalDataPointCount) return nullptr;
  return &stage->DPdata[index];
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
    header.title = value;
  } else if (strcmp(element, "schedule_description") == 0) {
    header.description = value;
  } else if (strcmp(element, "author") == 0) {
    header.author = value;
  } else if (strcmp(element, "voicecount") == 0) {
    reportCount("Listed voice count larger than actual count by",
                "Listed voice count smaller than actual count by", readInt(value),
                main_ParserXML_VoiceCount);
  } else if (strcmp(element, "totalentrycount") == 0) {
    reportCount("Listed entry count larger than actual count by",
                "Listed entry count smaller than actual count by", readInt(value),
                main_ParserXML_EntryCount);
  } else if (strcmp(element, "loops") == 0) {
    header.loopsSet = true;
    header.loops = readInt(value);
  } else if (strcmp(element, "overallvolume_left") == 0) {
    if (readReal(value, &header.left)) header.leftSet = true;
  } else if (strcmp(element, "overallvolume_right") == 0) {
    if (readReal(value, &header.right)) header.rightSet = true;
  } else if (strcmp(element, "stereoswap") == 0) {
    header.swapSet = true;
    header.swap = readInt(value);
  } else if (SG_Voice *voice = stagedVoice()) {
    if (strcmp(element, "description") == 0) {
      SG_StringAllocateAndCopy(&voice->description, value);
    } else if (strcmp(element, "type") == 0) {
      // A type this version does not know (a newer file, a typing error) plays as a tone.
      const int type = readInt(value);
      const bool known = type >= 0 && type < BB_VOICETYPE_COUNT;
      if (!known && header.unknownTypes++ == 0) header.firstUnknownType = type;
      voice->type = known ? type : BB_VOICETYPE_BINAURALBEAT;
    } else if (strcmp(element, "voice_state") == 0) {
      voice->state = readInt(value);
    } else if (strcmp(element, "voice_hide") == 0) {
      voice->hide = readInt(value);
    } else if (strcmp(element, "voice_mute") == 0) {
      voice->mute = readInt(value);
    }
  }
}

// Applies what every successful load sets besides the graph: the information strings (the
// header's, empty for a legacy import), the settings the header gave, the rewound engine
// voices and the current file name.
void applyLoad(const Header &h, const char *filename, bool markup) {
  if (h.unknownTypes > 0) {
    const std::string what = "Unknown voice type " + std::to_string(h.firstUnknownType) + " in " +
                             std::to_string(h.unknownTypes) + " voice(s), played as binaural beat:";
    MAIN_ERR(what.c_str(), filename);
  }
  SG_StringAllocateAndCopy(&main_Info_Title, h.title.c_str());
  SG_StringAllocateAndCopy(&main_Info_Description, h.description.c_str());
  SG_StringAllocateAndCopy(&main_Info_Author, h.author.c_str());
  if (markup) {
    main_SetLoops(1);
    if (h.loopsSet) main_SetLoops(unsigned(h.loops));
    if (h.leftSet) BB_VolumeOverall_left.store(h.left);
    if (h.rightSet) BB_VolumeOverall_right.store(h.right);
    if (h.swapSet) BB_StereoSwap.store(h.swap);
  }
  BB_ResetAllVoices();
  main_sCurrentSonaxisFilenameAndPath = filename;
}

// A text whose first character after an optional UTF-8 byte-order mark and blanks is '<' is
// meant as markup: if it does not parse it is a damaged schedule, never an old text file
// (whose number rules would read the digits of the markup as a single enormous step).
bool looksLikeMarkup(const char *text, size_t length) {
  size_t i = 0;
  if (length >= 3 && memcmp(text, "\xEF\xBB\xBF", 3) == 0) i = 3;
  while (i < length && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
    ++i;
  return i < length && text[i] == '<';
}

// The window shows it in its status bar; the console, which has none, on standard error.
void printLegacyImportNotice(const char *message) {
  if (main_sonaxis_guiflag == 1) {
    main_Window().UpdateGUI_Statusbar(message, "");
  } else {
    fprintf(stderr, "%s\n", message);
  }
}

}  // namespace

void (*main_LegacyImportNotice)(const char *message) = printLegacyImportNotice;

void main_ResetScheduleInfo() {
  SG_StringAllocateAndCopy(&main_Info_Title, "");
  SG_StringAllocateAndCopy(&main_Info_Description, "");
  SG_StringAllocateAndCopy(&main_Info_Author, "");
}

void main_WriteDefaultFile() {
  main_sCurrentSonaxisFilenameAndPath.clear();
  main_SetupPathsAndFiles(1);
  SafeSave_WriteFile(main_sCurrentSonaxisFilenameAndPath.c_str(), main_DefaultSchedule);
}

int main_XMLWriteFile(const char *filename) {
  if (filename == nullptr) return 1;
  int voices = 0, voicesWithSelected = 0, points = 0, selected = 0;
  SG_CountAllData(&voices, &voicesWithSelected, &points, &selected);
  if (points == 0) {
    MAIN_DBG("No data points, not writing", filename);
    return 1;
  }
  SG_GetScheduleLimits();  // the total time written is the schedule's length now
  return SafeSave_WriteFile(filename, scheduleText(voices, points));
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
    double v = 0.0;
    if (!point || !readReal(value, &v)) return 0;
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
  main_ParserXML_VoiceCount = 0;
  main_ParserXML_EntryCount = 0;
  header = Header();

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
  GCharPtr text(raw);

  SetUserParserXMLHandler(main_XMLParser_counter);
  const bool wellFormed = ParserXML_parse_gchararray_xml(text.get(), long(length)) == 0;
  if (!wellFormed) MAIN_DBG("Counting pass failed:", filename);
  MAIN_DBG("Voices counted:", main_ParserXML_VoiceCount);
  MAIN_DBG("Entries counted:", main_ParserXML_EntryCount);

  // The staging area is sized from the true counts before the data pass, so neither the order
  // of the header elements nor what their counts claim can send data outside it. It is a
  // buffer of its own, so that the undo snapshot is replaced only by a load that succeeds.
  // Entries outside any voice still need a voice record.
  voiceIndex = 0;
  entryIndex = 0;
  SG_BackupData incoming{};
  struct StageRelease {
    SG_BackupData *buffer;
    ~StageRelease() {
      stage = nullptr;
      SG_CleanupBackupData(buffer);
    }
  } release{&incoming};
  if (wellFormed && main_ParserXML_EntryCount > 0) {
    const int voices = main_ParserXML_VoiceCount > 0 ? main_ParserXML_VoiceCount : 1;
    if (SG_AllocateBackupData(&incoming, voices, main_ParserXML_EntryCount) != 1) {
      MAIN_ERR("Not enough memory to read", filename);
      return -1;
    }
    stage = &incoming;
  }

  // The data pass also runs over a damaged text: its format-version element tells a damaged
  // schedule from an old text file. Nothing it read is applied unless it succeeds.
  SetUserParserXMLHandler(main_XMLParser);
  const bool parsed = ParserXML_parse_gchararray_xml(text.get(), long(length)) == 0;
  stage = nullptr;

  if (parsed) {
    text.reset();
    if (main_ParserXML_EntryCount == 0) {
      // Well formed, but without a single entry: there is nothing to load, and the schedule on
      // screen stays as it is.
      MAIN_ERR("No schedule entries in", filename);
      return -1;
    }
    applyLoad(header, filename, true);
    SG_CleanupBackupData(&SG_UndoRedo);
    SG_UndoRedo = incoming;
    incoming = SG_BackupData{};
    SG_RestoreDataPoints(graphView, merge);  // rebuilds the graph and redraws it
    // A file may ask for more than the graph and the engine can hold (1e308 s, 10 MHz).
    SG_ClampDataPoints(graphView);
    main_Window().UpdateGUI_UserDataInfo();
  } else {
    if (main_Sonaxis2File != 0 || looksLikeMarkup(text.get(), length)) {
      // GLib's text says where: "Error on line N char M: ...".
      MAIN_ERR("Damaged schedule file, not loaded:",
               (std::string(filename) + ": " + ParserXML_ErrorText()).c_str());
      return -1;
    }
    // Not this format: try the first generation's plain text, which the importer reads from
    // the file itself. In console mode nobody is asked; the import either happens or changes
    // nothing.
    text.reset();
    if (main_sonaxis_guiflag == 1 &&
        main_Window().MessageDialogBox("Is this a Sonaxis 1 file?", 1, 4) != 1)
      return -1;
    if (main_SONAXIS1FILE_SchedFilenameToSchedule(filename) != 1) return -1;
    applyLoad(Header(), filename, false);
    SG_ConvertDataToXY(graphView);
    SG_ClampDataPoints(graphView);
    SG_GraphHasChanged = 1;
    SG_DataHasChanged = 1;
    main_LegacyImportNotice(
        (std::string("Imported as an old plain-text schedule: ") + filename).c_str());
  }

  main_LoadBinauralBeatSoundEngine();
  const unsigned fingerprint = SN_Running_GetScheduleFingerprint();
  main_LogLine(SN_DebugFlag, __FILE__, __LINE__, "Full Schedule Fingerprint:", fingerprint);
  if (main_sonaxis_guiflag == 1) {
    main_Window().UpdateGUI_FileInfo(main_sCurrentSonaxisFilenameAndPath.c_str());
    main_Window().UpdateGUI_Voices();
    main_Window().OnButton_Stop();
  }
  return 0;
}

const char *main_XMLWriteFile_ErrorText() {
  const std::string &why = SafeSave_LastError();
  return why.empty() ? "There is no schedule to save." : why.c_str();
}
