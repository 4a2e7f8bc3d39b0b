// A test fixture in which no ffmpeg is found: the application-data folder is a
// fresh temporary folder and PATH names only an empty folder of the test's.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "ffmpeg_test_support.h"

namespace ardevo::testing {

class IsolatedTools : public ::testing::Test {
 protected:
  IsolatedTools()
      : data_env_("XDG_DATA_HOME", (temp_ / "data").string()),
        path_env_("PATH", (temp_ / "path-bin").string()) {
    std::filesystem::create_directories(temp_ / "path-bin");
    install_progress_recorder();
    clear_progress();
  }

  std::filesystem::path runtime_dir() const {
    return temp_ / "data" / "com.tovaro.velparo" / "ffmpeg";
  }
  std::filesystem::path path_bin() const { return temp_ / "path-bin"; }

  TempDir temp_;

 private:
  ScopedEnv data_env_;
  ScopedEnv path_env_;
};

}  // namespace ardevo::testing
