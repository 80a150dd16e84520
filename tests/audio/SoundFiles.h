// Test helper: small audio files for audio-file voices, written through libsndfile.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <vector>

namespace sonaxis_test {

// Writes interleaved 16-bit samples as an audio file of the given major format.
inline void writeSound(const std::filesystem::path &path, int channels, int rate,
                       const std::vector<short> &samples, int major = SF_FORMAT_WAV) {
  SF_INFO info{};
  info.channels = channels;
  info.samplerate = rate;
  info.format = major | SF_FORMAT_PCM_16;
  SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  const sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
  EXPECT_EQ(sf_writef_short(file, samples.data(), frames), frames);
  sf_close(file);
}

}  // namespace sonaxis_test
