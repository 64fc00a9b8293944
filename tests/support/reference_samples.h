// The genuine documents saved by the word processor (the format's public samples) live outside
// the repository. Tests that read them find the folder here; when it is absent they are skipped
// with one line saying where the samples were looked for and how to point at them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace plimora::testing {

// The shared folder: the environment variable PLIMORA_SHARED_DIR, else the build's setting of
// the same name (CMake cache entry, default ../shared beside the source folder).
std::filesystem::path shared_dir();
// <shared folder>/reference/hwp-samples, and one file in it.
std::filesystem::path hwp_samples_dir();
std::filesystem::path hwp_sample(const std::string& name);
// Empty when the samples are there; otherwise the line explaining where they were looked for.
std::string missing_hwp_samples();
// True when PLIMORA_REQUIRE_SHARED=1 (CI): a missing folder fails the test instead of skipping it.
bool hwp_samples_required();

}  // namespace plimora::testing

// First statement of a test that reads the samples: skips it (fails it, when required) without them.
#define PLIMORA_NEEDS_HWP_SAMPLES()                                                                 \
  do {                                                                                              \
    const std::string plimora_missing_ = ::plimora::testing::missing_hwp_samples();                 \
    if (!plimora_missing_.empty()) {                                                                \
      if (::plimora::testing::hwp_samples_required()) FAIL() << plimora_missing_ << " (PLIMORA_REQUIRE_SHARED=1)"; \
      GTEST_SKIP() << plimora_missing_;                                                             \
    }                                                                                               \
  } while (0)
