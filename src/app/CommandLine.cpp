// The command line: console options, the help texts and the schedule file arguments.
#include "app/SonaxisMain.h"

#include <cstdlib>

#include <getopt.h>

#include "audio/SonaxisAudio.h"
#include "engine/BinauralBeat.h"

int cmdline_w = 0;
int cmdline_a = 0;
int cmdline_s = 0;
int cmdline_o = 0;
int cmdline_d = 0;
int cmdline_p = 0;
int cmdline_i = 0;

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

// Long options (none yet); a module that adds one appends it before the terminator.
const option longOptions[] = {
    {nullptr, 0, nullptr, 0},
};

[[noreturn]] void exitWithShortHelp() {
  std::fputs(main_SonaxisHelpShort, stderr);
  std::exit(1);
}

}  // namespace

void main_ParseCmdLine(int argc, char **argv) {
  opterr = 0;  // the messages below replace the parser's own
  int c;
  while ((c = getopt_long(argc, argv, ":w:a:sodpih", longOptions, nullptr)) != -1) {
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
        // The sound-card module takes the device number from optarg here.
        ++cmdline_a;
        break;
      case 's':
        ++cmdline_s;
        if (cmdline_w > 0) {
          MAIN_ERR("Ignoring -w; -s has priority");
          cmdline_w = 0;
        }
        break;
      case 'o': ++cmdline_o; break;
      case 'p': ++cmdline_p; break;
      case 'i': ++cmdline_i; break;
      case 'd':
        ++cmdline_d;
        BB_DebugFlag = 1;
        break;
      case 'h':
        std::printf("Sonaxis (ver. %s) - ", main_SonaxisVersion);
        std::fputs(main_SonaxisHelp, stdout);
        std::exit(0);
      case ':':
        std::fprintf(stderr, "Missing argument for `-%c'.\n", optopt);
        exitWithShortHelp();
      case '?':
        if (optopt != 0) std::fprintf(stderr, "Unknown option `-%c'.\n", optopt);
        exitWithShortHelp();
      default:
        exitWithShortHelp();
    }
  }
  // Whatever is left names schedule files; the last one is the one loaded.
  for (int i = optind; i < argc; ++i) main_sCurrentSonaxisFilenameAndPath = argv[i];
}
