// The command line: console options, the help texts and the schedule file arguments.
#include "app/SonaxisMain.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <arpa/inet.h>
#include <getopt.h>

#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"
#include "graph/ScheduleGUI.h"
#include "net/RadozedOru.h"

int cmdline_w = 0;
int cmdline_a = 0;
int cmdline_s = 0;
int cmdline_o = 0;
int cmdline_p = 0;
int cmdline_i = 0;
int cmdline_group = 0;
uint32_t cmdline_join_ip = 0;
uint16_t cmdline_join_port = 0;
int cmdline_preset_given = 0;
std::string cmdline_preset;

const char *const main_SonaxisHelpShort = "Try `sonaxis -h' for more information.\n";

const char *const main_SonaxisHelp =
    "Sonaxis2 is a multiplatform programmable sound synthesizer\n"
    "primarily designed to generate binaural beats, for use in\n"
    "the study of brain states. It outputs in stereo 44.1khz PCM\n"
    "WAV format. For more info see:\n"
    "\thttps://sonaxis2.example.org/\n"
    "===Command Line Options===\n"
    " -w [file.wav] \twrite output to a .WAV file\n"
    " -o \t\twrite output to stdout (for redirection)\n"
    " -p \t\tplay output through sound system\n"
    " -a [0 to 9] \tspecify sound card (optional)\n"
    " -s \t\tcreate default file schedule.sonaxis\n"
    " -i \t\tshow runtime info on screen (use with -p or -w)\n"
    " -d \t\toutput debug info\n"
    " -h \t\tshow this info\n"
    "===Examples===\n"
    " Create a CD-compatible WAV file:\n"
    "\tsonaxis2 -w MyMeditation.wav\n"
    " Play directly through sound system:\n"
    "\tsonaxis2 -p\n"
    " Pipe Sonaxis through LAME to create an MP3:\n"
    "\tsonaxis2 -o | lame - MyMeditation.mp3\n";

namespace {

// Long options (a module that adds one appends it before the terminator); their codes lie
// outside the characters so they never clash with a short option.
constexpr int kOptionGroup = 256;
constexpr int kOptionJoin = 257;
constexpr int kOptionVersion = 258;
constexpr int kOptionPreset = 259;
const option longOptions[] = {
    {"preset", required_argument, nullptr, kOptionPreset},
    {"group", no_argument, nullptr, kOptionGroup},
    {"join", required_argument, nullptr, kOptionJoin},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kOptionVersion},
    {nullptr, 0, nullptr, 0},
};

// The name of the long option without argument that reports `code`, or null. The parser sets
// optopt to that code when such an option was given an argument ("--group=yes").
const char *longOptionWithoutArgument(int code) {
  for (const option *o = longOptions; o->name; ++o)
    if (o->val == code && o->has_arg == no_argument) return o->name;
  return nullptr;
}

[[noreturn]] void exitWithShortHelp() {
  std::fputs(main_SonaxisHelpShort, stderr);
  std::exit(1);
}

// --join ADDRESS[:PORT]: a dotted IPv4 address and a decimal port, 7141 when left out.
bool parseJoinAddress(const char *text, uint32_t *ip, uint16_t *port) {
  std::string address = text;
  long number = SN_DEFAULT_PORT;
  const std::string::size_type colon = address.rfind(':');
  if (colon != std::string::npos) {
    const std::string digits = address.substr(colon + 1);
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return false;
    number = std::strtol(digits.c_str(), nullptr, 10);
    address.erase(colon);
  }
  in_addr parsed{};
  if (number < 1 || number > 65535 || inet_pton(AF_INET, address.c_str(), &parsed) != 1)
    return false;
  *ip = parsed.s_addr;
  *port = htons(static_cast<uint16_t>(number));
  return true;
}

// The leading decimal digits of the text as a number ("3", "12abc"); no digits give 0, and
// absurdly long numbers saturate instead of overflowing.
int deviceNumber(const char *text) {
  long value = std::strtol(text, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

// -q N: a whole number from 0 to 10, nothing else.
bool parseQuality(const char *text, int *quality) {
  const std::string digits = text;
  if (digits.empty() || digits.size() > 2 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  const int value = std::atoi(text);
  if (value > 10) return false;
  *quality = value;
  return true;
}

}  // namespace

void main_ParseCmdLine(int argc, char **argv) {
  opterr = 0;  // the messages below replace the parser's own
  int c;
  while ((c = getopt_long(argc, argv, ":w:a:q:sodpih", longOptions, nullptr)) != -1) {
    switch (c) {
      case 'w':
        if (cmdline_s > 0) {
          MAIN_ERR("Ignoring -w; -s has priority");
          cmdline_w = 0;
        } else {
          ++cmdline_w;
          main_AudioWriteFile_name = optarg;
        }
        break;
      case 'a':
        ++cmdline_a;
        playAudio_SoundDevice = deviceNumber(optarg);
        break;
      case 'q':
        if (!parseQuality(optarg, &main_AudioWriteFile_quality)) {
          std::fprintf(stderr, "Invalid quality for `-q': %s (0 to 10)\n", optarg);
          exitWithShortHelp();
        }
        break;
      case 's':
        ++cmdline_s;
        if (cmdline_w > 0) {
          MAIN_ERR("Ignoring -w; -s has priority");
          cmdline_w = 0;
        }
        break;
      case 'o':
        ++cmdline_o;
        break;
      case 'p':
        ++cmdline_p;
        break;
      case 'i':
        ++cmdline_i;
        break;
      case 'd':
        ++cmdline_d;
        SG_DebugFlag = 1;
        BB_DebugFlag = 1;
        SN_DebugFlag = 1;
        break;
      case 'h':
        std::printf("Sonaxis (ver. %s) - ", main_SonaxisVersion);
        std::fputs(main_SonaxisHelp, stdout);
        std::exit(0);
      case kOptionVersion:
        std::printf("Sonaxis (ver. %s)\n", main_SonaxisVersion);
        std::exit(0);
      case kOptionGroup:
        ++cmdline_group;
        break;
      case kOptionJoin:
        if (!parseJoinAddress(optarg, &cmdline_join_ip, &cmdline_join_port)) {
          std::fprintf(stderr, "Invalid address for `--join': %s\n", optarg);
          exitWithShortHelp();
        }
        ++cmdline_group;
        break;
      case kOptionPreset:
        ++cmdline_preset_given;
        cmdline_preset = optarg;
        break;
      case ':':
        if (optopt == kOptionJoin) {
          std::fputs("Missing argument for `--join'.\n", stderr);
        } else if (optopt == kOptionPreset) {
          std::fputs("Missing argument for `--preset'.\n", stderr);
        } else {
          std::fprintf(stderr, "Missing argument for `-%c'.\n", optopt);
        }
        exitWithShortHelp();
      case '?':
        // A long option's code is no character: name the word as it was typed instead.
        if (const char *name = longOptionWithoutArgument(optopt)) {
          std::fprintf(stderr, "Option `--%s' takes no argument.\n", name);
        } else if (optopt == 0 || optopt >= kOptionGroup) {
          std::fprintf(stderr, "Unknown option `%s'.\n", argv[optind - 1]);
        } else {
          std::fprintf(stderr, "Unknown option `-%c'.\n", optopt);
        }
        exitWithShortHelp();
      default:
        exitWithShortHelp();
    }
  }
  // Whatever is left names schedule files; the last one is the one loaded.
  for (int i = optind; i < argc; ++i) main_sCurrentSonaxisFilenameAndPath = argv[i];
}

void main_SelectCommandLinePreset() {
  if (cmdline_preset_given == 0) return;
  const std::vector<main_Preset> presets = main_PresetList();
  if (cmdline_preset == "list") {
    for (const main_Preset &p : presets) std::printf("%s\t%s\n", p.name.c_str(), p.title.c_str());
    std::exit(0);
  }
  main_Preset chosen;
  if (!main_FindPreset(cmdline_preset, &chosen)) {
    std::string names;
    for (const main_Preset &p : presets) names += (names.empty() ? "" : ", ") + p.name;
    if (presets.empty()) names = "none, no presets are installed";
    std::fprintf(stderr, "Unknown preset `%s'; the presets are: %s\n", cmdline_preset.c_str(),
                 names.c_str());
    std::exit(1);
  }
  if (!main_sCurrentSonaxisFilenameAndPath.empty())
    MAIN_ERR("Ignoring the schedule file named, --preset loads its preset instead:",
             main_sCurrentSonaxisFilenameAndPath.c_str());
  main_sCurrentSonaxisFilenameAndPath = chosen.path;
}
