// The shelf of ready schedules installed with the program: where it is, what is on it, and
// finding one by name. A name only ever selects one of the files found on the shelf; it is
// never turned into a path, so no name can reach a file outside it.
#include "app/SonaxisMain.h"

#include <glib.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "files/SonaxisFiles.h"

std::string main_PresetShelfDirectory;

namespace {

const char *const kShelfName = "presets";
const char *const kExtension = ".sonaxis";
constexpr size_t kLongestName = 64;

// The title a preset file gives in its information; the data pass of a load would also fill
// the graph, so the title is read by a pass of its own.
std::string titleBeingRead;
void catchTitle(const char *element, const char *attribute, const char *value) {
  if (attribute == nullptr && value != nullptr && std::strcmp(element, "title") == 0)
    titleBeingRead = value;
}

std::string titleOf(const std::string &path) {
  const ParserXML_UserHandler previous = UserParserXMLHandler;
  titleBeingRead.clear();
  SetUserParserXMLHandler(catchTitle);
  ParserXML_parse_file_xml(path.c_str());
  SetUserParserXMLHandler(previous);
  return titleBeingRead;
}

}  // namespace

bool main_IsPresetName(const std::string &name) {
  if (name.empty() || name.size() > kLongestName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
  });
}

std::string main_PresetDirectory() {
  if (!main_PresetShelfDirectory.empty()) return main_PresetShelfDirectory;
  // Never the working directory: a shelf found there would let whoever owns that directory
  // choose what "sleep" plays.
  for (const std::string &data : main_DataDirectories()) {
    const std::string dir = data + "/" + kShelfName;
    if (g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) return dir;
  }
  return std::string();
}

std::vector<main_Preset> main_PresetList() {
  std::vector<main_Preset> out;
  const std::string dir = main_PresetDirectory();
  if (dir.empty()) return out;
  GDir *listing = g_dir_open(dir.c_str(), 0, nullptr);
  if (!listing) return out;
  const size_t extension = std::strlen(kExtension);
  while (const char *entry = g_dir_read_name(listing)) {
    const std::string file = entry;
    if (file.size() <= extension || file.compare(file.size() - extension, extension, kExtension))
      continue;
    const std::string name = file.substr(0, file.size() - extension);
    const std::string path = dir + "/" + file;
    if (!main_IsPresetName(name) || !g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) continue;
    out.push_back({name, std::string(), path});
  }
  g_dir_close(listing);
  std::sort(out.begin(), out.end(),
            [](const main_Preset &a, const main_Preset &b) { return a.name < b.name; });
  for (main_Preset &p : out) {
    p.title = titleOf(p.path);
    if (p.title.empty()) p.title = p.name;  // a menu item needs a label
  }
  return out;
}

bool main_FindPreset(const std::string &name, main_Preset *found) {
  if (!main_IsPresetName(name)) return false;
  for (const main_Preset &p : main_PresetList()) {
    if (p.name != name) continue;
    if (found) *found = p;
    return true;
  }
  return false;
}
