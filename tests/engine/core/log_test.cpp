// The log's file: a failing write (a full disk) is said once on stderr.
#include "engine/core/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(LogFile, AFullDiskIsSaidOnceOnStderr) {
  ASSERT_TRUE(eng::Log::SetFile("/dev/full"));  // opens; every write fails with ENOSPC
  testing::internal::CaptureStderr();
  eng::Log::Info("first line");
  eng::Log::Warning("second line");
  eng::Log::Error("third line");
  const std::string err = testing::internal::GetCapturedStderr();
  eng::Log::SetFile("");
  EXPECT_EQ(Occurrences(err, "cannot write to log file \"/dev/full\""), 1u) << err;
  EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
  EXPECT_NE(err.find("third line"), std::string::npos);  // stderr still has every line
}

}  // namespace
