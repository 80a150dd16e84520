// Import of first-generation plain-text schedules: three numbers per step (two tone
// frequencies and a duration), bracketed settings and '#' comments, turned into a tone voice
// with one point per step and a noise voice spanning the whole length.
#include "files/SonaxisFiles.h"

#include "base/SonaxisBase.h"
#include "loader/SonaxisLoader.h"
#include "graph/ScheduleGUI.h"

#include <glib.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

// Splits at commas; an empty piece between commas is 0, an empty piece after the last comma
// is nothing. Each piece is read as far as it is a number.
std::vector<float> splitNumbers(const char *text) {
  std::vector<float> numbers;
  const char *p = text;
  while (*p != '\0') {
    const char *comma = std::strchr(p, ',');
    const size_t length = comma != nullptr ? size_t(comma - p) : std::strlen(p);
    const std::string piece(p, length);
    numbers.push_back(finiteOrZero(float(g_ascii_strtod(piece.c_str(), nullptr))));
    if (comma == nullptr) break;
    p = comma + 1;
  }
  return numbers;
}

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
  const std::vector<float> values = splitNumbers(numbers != nullptr ? numbers : "");
  const size_t steps = values.size() / 3;
  if (steps == 0) {
    // A tone voice without points is something the graph and the engine never expect, and a
    // file without a single step is no schedule: leave the current one as it is.
    MAIN_ERR("Not a schedule: fewer than three numbers in legacy file, nothing imported");
    return 0;
  }

  SG_SetupDefaultDataPoints(2);
  SG_Voice *tone = SG_FirstVoice;
  SG_Voice *noise = tone->NextVoice;
  for (SG_Voice *voice : {tone, noise}) {
    SG_CleanupDataPoints(voice->FirstDataPoint);
    voice->FirstDataPoint = nullptr;
  }

  float total = 0.0f;
  SG_DataPoint *last = nullptr;
  for (size_t k = 0; k < steps; ++k) {
    const float first = values[3 * k], second = values[3 * k + 1];
    // A negative length would run the voice backwards in time; it counts as an empty step.
    const float duration = values[3 * k + 2] > 0.0f ? values[3 * k + 2] : 0.0f;
    const float beat = finiteOrZero(std::fabs(first - second));
    last = SG_AddNewDataPointToEnd(last, tone, duration, beat, settings.tonevol,
                                   settings.tonevol, settings.basefreq, 0);
    total = finiteOrZero(total + duration);
  }
  SG_AddNewDataPointToEnd(nullptr, noise, total, 0.0, settings.noisevol, settings.noisevol, 0.0,
                          0);
  main_SetLoops(unsigned(settings.loops));
  MAIN_DBG("Legacy steps imported:", int(steps > INT_MAX ? INT_MAX : steps));
  return 1;
}

int main_SONAXIS1FILE_SchedFilenameToSchedule(const char *filename) {
  if (filename == nullptr) return 0;
  std::unique_ptr<FILE, FileClose> file(fopen(filename, "r"));
  if (!file) {
    MAIN_ERR((std::string("Cannot open ") + filename).c_str());
    return 0;
  }

  // First pass: the number characters outside comments bound the collected text.
  size_t bound = 0;
  int c;
  while ((c = fgetc(file.get())) != EOF) {
    if (c == '#')
      skipLine(file.get());
    else if (isNumberChar(c))
      ++bound;
  }

  settings = LegacySettings();
  rewind(file.get());
  std::string numbers;
  numbers.reserve(bound);
  while ((c = fgetc(file.get())) != EOF) {
    if (c == '#')
      skipLine(file.get());
    else if (c == '[')
      main_SONAXIS1FILE_ParseCmd(file.get());
    else if (isNumberChar(c))
      numbers += char(c);
  }
  file.reset();
  return main_SONAXIS1FILE_SchedBuffToSchedule(numbers.c_str());
}
