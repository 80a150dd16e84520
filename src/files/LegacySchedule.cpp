// Import of first-generation plain-text schedules: three numbers per step (two tone
// frequencies and a duration), bracketed settings and '#' comments, turned into a tone voice
// with one point per step and a noise voice spanning the whole length.
#include "files/SonaxisFiles.h"

#include "base/SonaxisBase.h"
#include "graph/ScheduleGUI.h"
#include "loader/SonaxisLoader.h"

#include <glib.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr size_t kCommandFieldMax = 127;  // characters kept of a command's keyword or value

// Settings a file's bracketed commands may change; every import starts from these defaults.
struct LegacySettings {
  float basefreq = 220.0f;  // Hz, every step's base frequency
  float tonevol = 0.5f;     // 0..1, the tone voice
  float noisevol = 0.5f;    // 0..1, the noise voice
  int loops = 1;            // passes
  int stereonoise = 1;      // kept for old files; the imported schedule does not use it
};
LegacySettings settings;

struct FileClose {
  void operator()(FILE *file) const { fclose(file); }
};

bool isNumberChar(int c) { return g_ascii_isdigit(c) || c == ',' || c == '.' || c == '-'; }

// atoi's reading (blanks, sign, digits; nothing gives 0) without its overflow: a command
// value of a hundred digits saturates instead of being undefined.
int readInt(const char *text) {
  long long v = std::strtoll(text, nullptr, 10);
  if (v > INT_MAX) return INT_MAX;
  if (v < INT_MIN) return INT_MIN;
  return int(v);
}

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A volume given in percent, 0 to 100, as a fraction kept in single precision.
float percent(const char *value) {
  const double p = g_ascii_strtod(value, nullptr);
  return float((p < 0.0 ? 0.0 : (p > 100.0 ? 100.0 : p)) * 0.01);
}

// A number too long for single precision would make an endless step; it reads as 0 instead.
float finiteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

void skipLine(FILE *file) {
  int c;
  while ((c = fgetc(file)) != EOF && c != '\n') {
  }
}

// Turns the numbers, in file order, into the tone voice's points as they come, three to a step,
// so that nothing but the points themselves is held however large the file is. The points are
// built apart from the graph, which is replaced only when every one of them exists; the
// settings are put into them at the end, since a command may stand after the steps it sets.
class StepBuilder {
 public:
  StepBuilder() = default;
  StepBuilder(const StepBuilder &) = delete;
  StepBuilder &operator=(const StepBuilder &) = delete;
  ~StepBuilder() { SG_CleanupDataPoints(first_); }

  // One number; false when memory ran out (the import is then refused).
  bool add(float number) {
    pending_[count_++] = number;
    if (count_ < 3) return true;
    count_ = 0;
    // A negative length would run the voice backwards in time; it counts as an empty step.
    const float duration = pending_[2] > 0.0f ? pending_[2] : 0.0f;
    const float beat = finiteOrZero(std::fabs(pending_[0] - pending_[1]));
    SG_DataPoint *point = SG_AddNewDataPointToEnd(last_, nullptr, duration, beat, 0.0, 0.0, 0.0, 0);
    if (point == nullptr) return false;
    if (first_ == nullptr) first_ = point;
    last_ = point;
    total_ = finiteOrZero(total_ + duration);
    ++steps_;
    return true;
  }

  // A piece of number text between commas, read as far as it is a number (empty: 0).
  bool addPiece(const char *piece) {
    return add(finiteOrZero(float(g_ascii_strtod(piece, nullptr))));
  }

  // Replaces the graph by the tone voice and the noise voice; 0 (nothing changed) when there
  // is not a single step or memory ran out.
  int finish(bool outOfMemory) {
    if (outOfMemory) {
      MAIN_ERR("Not enough memory to import the legacy file, nothing imported");
      return 0;
    }
    if (steps_ == 0) {
      // A tone voice without points is something the graph and the engine never expect, and
      // a file without a single step is no schedule: leave the current one as it is.
      MAIN_ERR("Not a schedule: fewer than three numbers in legacy file, nothing imported");
      return 0;
    }
    SG_SetupDefaultDataPoints(2);
    SG_Voice *tone = SG_FirstVoice;
    SG_Voice *noise = tone->NextVoice;
    SG_CleanupDataPoints(tone->FirstDataPoint);
    tone->FirstDataPoint = first_;
    for (SG_DataPoint *p = first_; p != nullptr; p = p->NextDataPoint) {
      p->parent = tone;
      p->basefreq = settings.basefreq;
      p->volume_left = settings.tonevol;
      p->volume_right = settings.tonevol;
    }
    first_ = last_ = nullptr;
    // The default voice's point is reused for the noise: this step cannot fail.
    SG_DataPoint *span = noise->FirstDataPoint;
    span->duration = total_;
    span->beatfreq = 0.0;
    span->basefreq = 0.0;
    span->volume_left = settings.noisevol;
    span->volume_right = settings.noisevol;
    span->state = 0;
    SG_CleanupDataPoints(span->NextDataPoint);
    span->NextDataPoint = nullptr;
    main_SetLoops(unsigned(settings.loops));
    MAIN_DBG("Legacy steps imported:", int(steps_ > INT_MAX ? INT_MAX : steps_));
    return 1;
  }

 private:
  float pending_[3] = {0.0f, 0.0f, 0.0f};
  int count_ = 0;
  size_t steps_ = 0;
  float total_ = 0.0f;  // single precision, as the old program summed it
  SG_DataPoint *first_ = nullptr;
  SG_DataPoint *last_ = nullptr;
};

}  // namespace

void main_SONAXIS1FILE_ParseCmd(FILE *file) {
  std::string keyword, value;
  int c;
  while ((c = fgetc(file)) != EOF && c != ']') {
    if (c == '#') {
      // A comment inside a command abandons it: old files used this to switch settings off.
      skipLine(file);
      return;
    }
    if (g_ascii_isalpha(c)) {
      if (keyword.size() < kCommandFieldMax) keyword += char(g_ascii_toupper(char(c)));
    } else if (g_ascii_isdigit(c) || c == '.' || c == '-') {
      if (value.size() < kCommandFieldMax) value += char(c);
    }
  }
  if (keyword == "BASEFREQ") {
    settings.basefreq = clampf(float(g_ascii_strtod(value.c_str(), nullptr)), 40.0f, 1000.0f);
  } else if (keyword == "TONEVOL") {
    settings.tonevol = percent(value.c_str());
  } else if (keyword == "NOISEVOL") {
    settings.noisevol = percent(value.c_str());
  } else if (keyword == "LOOPS") {
    settings.loops = readInt(value.c_str());
    if (settings.loops < 0) settings.loops = 0;
  } else if (keyword == "STEREONOISE") {
    settings.stereonoise = readInt(value.c_str()) > 0 ? 1 : 0;
  }
  MAIN_DBG("Legacy command:", keyword.c_str());
}

int main_SONAXIS1FILE_SchedBuffToSchedule(const char *numbers) {
  // Splits at commas; an empty piece between commas is 0, an empty piece after the last
  // comma is nothing.
  StepBuilder steps;
  bool ok = true;
  const char *p = numbers != nullptr ? numbers : "";
  std::string piece;
  while (ok && *p != '\0') {
    const char *comma = std::strchr(p, ',');
    const size_t length = comma != nullptr ? size_t(comma - p) : std::strlen(p);
    piece.assign(p, length);
    ok = steps.addPiece(piece.c_str());
    if (comma == nullptr) break;
    p = comma + 1;
  }
  return steps.finish(!ok);
}

int main_SONAXIS1FILE_SchedFilenameToSchedule(const char *filename) {
  if (filename == nullptr) return 0;
  std::unique_ptr<FILE, FileClose> file(fopen(filename, "r"));
  if (!file) {
    MAIN_ERR((std::string("Cannot open ") + filename).c_str());
    return 0;
  }

  // One pass: comments are skipped, commands applied as they are met, and the number
  // characters, which only commas separate, are turned into steps piece by piece.
  settings = LegacySettings();
  StepBuilder steps;
  std::string piece;
  bool ok = true;
  int c;
  while (ok && (c = fgetc(file.get())) != EOF) {
    if (c == '#') {
      skipLine(file.get());
    } else if (c == '[') {
      main_SONAXIS1FILE_ParseCmd(file.get());
    } else if (c == ',') {
      ok = steps.addPiece(piece.c_str());
      piece.clear();
    } else if (isNumberChar(c)) {
      piece += char(c);
    }
  }
  if (ok && !piece.empty()) ok = steps.addPiece(piece.c_str());
  file.reset();
  return steps.finish(!ok);
}
