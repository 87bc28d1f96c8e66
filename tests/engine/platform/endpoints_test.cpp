// Web endpoints: the shipped file, overrides, and files and overrides that are unusable.
#include "engine/platform/endpoints.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/core/log.h"

namespace eng {
namespace {

class EndpointsTest : public ::testing::Test {
 protected:
  // Loaded endpoints and overrides are held behind static functions and outlive the test object,
  // so they are cleared here or one test's override would answer in the next.
  ~EndpointsTest() override { Endpoints::Reset(); }
  // The name depends only on the process id, so a second call in the same test overwrites the file
  // of the first. The temporary stream is destroyed at the end of its statement, which closes the
  // file before the path is handed to Load.
  std::string Write(const std::string& text) {
    std::string path = (std::filesystem::temp_directory_path() / ("endpoints_test_" + std::to_string(getpid()) + ".json")).string();
    std::ofstream(path) << text;
    files_.push_back(path);
    return path;
  }
  void TearDown() override {
    // The same path may be listed several times. Removing a file that is already gone returns
    // false and does not throw.
    for (const auto& f : files_) std::filesystem::remove(f);
  }
  LogCapture log;

 private:
  std::vector<std::string> files_;
};

TEST_F(EndpointsTest, TheShippedEndpointsAreHttpsAndCanBeOverridden) {
  ASSERT_TRUE(Endpoints::Load(BRAWLER_SOURCE_DIR "/assets/platform/endpoints.json"));
  for (const char* name : {"region_lookup", "switch_file"}) EXPECT_TRUE(Endpoints::Url(name).starts_with("https://")) << name;
  EXPECT_TRUE(Endpoints::Url("region_lookup").ends_with("/getIp"));
  EXPECT_TRUE(Endpoints::Url("switch_file").ends_with("/KivoAD/pvqhdrsx.txt"));

  // Text up to the equals sign names the endpoint and the rest replaces its URL; plain http is
  // accepted as well as https.
  EXPECT_TRUE(Endpoints::Override("switch_file=http://127.0.0.1:8080/KivoAD/pvqhdrsx.txt"));
  EXPECT_EQ(Endpoints::Url("switch_file"), "http://127.0.0.1:8080/KivoAD/pvqhdrsx.txt");
  // An override survives reloading the file.
  ASSERT_TRUE(Endpoints::Load(BRAWLER_SOURCE_DIR "/assets/platform/endpoints.json"));
  EXPECT_EQ(Endpoints::Url("switch_file"), "http://127.0.0.1:8080/KivoAD/pvqhdrsx.txt");

  EXPECT_EQ(Endpoints::Url("nope"), "");
  EXPECT_TRUE(log.Has(LogLevel::Error, "endpoints: no endpoint named \"nope\""));
}

TEST_F(EndpointsTest, UnusableOverridesAndEntriesAreRefused) {
  // In order: no equals sign, no name, no URL, a scheme other than http or https, no host, a space
  // in the URL, and a file URL.
  for (const char* bad : {"switch_file", "=https://a.example/x", "switch_file=", "switch_file=ftp://a.example/x",
                          "switch_file=https://", "switch_file=https://a.example/with space",
                          "switch_file=file:///etc/passwd"}) {
    std::string why;
    EXPECT_FALSE(Endpoints::Override(bad, &why)) << bad;
    EXPECT_FALSE(why.empty());
  }
  // One bad entry does not fail the whole file: Load succeeds, "good" is kept, and "bad" and "num"
  // are dropped with one error each.
  ASSERT_TRUE(Endpoints::Load(Write(R"j({"endpoints": {"good": "https://a.example/x", "bad": "javascript:alert(1)", "num": 5}})j")));
  EXPECT_EQ(Endpoints::All().size(), 1u);
  // The capture has run since the fixture was built, so a total of two also shows that the refused
  // overrides above logged no error; they report through `why`.
  EXPECT_EQ(log.Count(LogLevel::Error), 2u);
  for (const char* text : {"", "[]", "{\"endpoints\": []}", "{not json"}) {
    EXPECT_FALSE(Endpoints::Load(Write(text))) << text;
  }
  EXPECT_FALSE(Endpoints::Load("/no/such/endpoints.json"));
}

}  // namespace
}  // namespace eng
