#pragma once
// A test folder of its own and a way to run the brawler binary in it: the
// child's stdout goes to the folder's "out", its stderr to "err", and its
// data folder is the folder's "data".
//
//   class Presses : public BrawlerRun {
//    protected:
//     Presses() : BrawlerRun("presses") {}
//   };
//   EXPECT_EQ(RunBrawler("--headless --frames 1"), 0) << Read("err");
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class BrawlerRun : public ::testing::Test {
 protected:
  // The folder is brawler_TAG_PID under the temporary directory.
  explicit BrawlerRun(const std::string& tag)
      : dir_(std::filesystem::temp_directory_path() / ("brawler_" + tag + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(dir_);
  }
  ~BrawlerRun() override {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::filesystem::path Write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
    return dir_ / name;
  }
  // Runs brawler with `args` (already quoted for the shell); its exit status, -1 when it did not exit.
  int RunBrawler(const std::string& args) {
    std::string cmd = std::string("'") + BRAWLER_BIN + "' --data-dir '" + (dir_ / "data").string() + "' " + args +
                      " > '" + (dir_ / "out").string() + "' 2> '" + (dir_ / "err").string() + "'";
    int status = std::system(cmd.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Read(const char* name) const {
    std::ifstream in(dir_ / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_;
};
