// ConversionSettings: the user's 31 conversion options joined by ":", as stored in the member
// column `설정`, and the worker options the launcher derives from them.
#pragma once

#include <array>
#include <string>

#include "engine/job_options.h"

namespace plimora::jobs {

inline constexpr const char* kDefaultSettings =
    "0:2:2:0:X:2:2:0:0:0:0:2:2:10:2:2:2:0:0:0:0:0:300:2:HYhwpEQ:2:0:0:2:2:[문서기준]";

struct ConversionSettings {
  std::array<std::string, 31> fields;

  // The default string's fields.
  ConversionSettings();
  // Field by field over the defaults: a missing field keeps its default (so does a numeric
  // field that does not read as a number).
  static ConversionSettings parse(const std::string& text);
  std::string to_string() const;

  // A check box field is on when it holds 2 (any other number counts as off).
  bool checked(int field) const;
  int number(int field) const;

  // The worker options as the launcher passes them: 0/1 values, check states for 수1-수3,
  // texts for the paper, orientation and fonts. In lite mode 그중, sp and rm stay absent.
  void apply_to(engine::JobOptions& options, bool lite) const;
};

}  // namespace plimora::jobs
