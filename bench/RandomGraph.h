// Benchmark support: the same large random graph for every graph and window benchmark, so
// their figures compare.
#pragma once

#include <random>

#include "graph/ScheduleGUI.h"

namespace bench {

constexpr int kVoices = 4, kPoints = 10000;

// Fills the graph with kVoices voices (the fourth a pink-noise voice) of kPoints in all, every
// tenth point selected, from a fixed seed; the graph must be empty.
inline void FillRandomGraph() {
  std::mt19937 rng(7141);
  std::uniform_real_distribution<double> duration(0.5, 5), beat(0, 20), base(50, 500), volume(0, 1);
  for (int v = 0; v < kVoices; ++v) {
    SG_Voice *voice = SG_AddNewVoiceToEnd(SG_FirstVoice, v == 3 ? 1 : 0);
    if (!SG_FirstVoice) SG_FirstVoice = voice;
    SG_DataPoint *last = nullptr;
    for (int i = 0; i < kPoints / kVoices; ++i)
      last = SG_AddNewDataPointToEnd(last, voice, duration(rng), beat(rng), volume(rng),
                                     volume(rng), base(rng), i % 10 == 0);
  }
}

}  // namespace bench
