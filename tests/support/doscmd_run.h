// Runs the built doscmd for the tests of this folder.
#pragma once

#include <string>

#include "support/test_support.h"

namespace doscmdtest {

// Runs "doscmd LINE" (LINE the whole tail, "/c ...") in cwd and waits for it.
inline testsupport::RunResult Doscmd(
    const std::string& cwd, const std::string& tail,
    const testsupport::Environment& env = testsupport::BaseEnvironment(),
    const std::string& input = "") {
  testsupport::RunOptions options;
  options.cwd = cwd;
  options.env = env;
  options.input = input;
  return testsupport::Run({"doscmd", tail}, options);
}

}  // namespace doscmdtest
