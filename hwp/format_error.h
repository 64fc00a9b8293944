// The error every HWP reading or writing failure reaches the caller as.
#pragma once

#include <stdexcept>

namespace plimora::hwp {

class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace plimora::hwp
