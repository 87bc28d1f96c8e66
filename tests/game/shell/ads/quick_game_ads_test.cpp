// Quick-game ad objects: naming, the runtime's "not support" lines, the
// callback registry and the runtime's answers through named operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/message.h"
#include "game/shell/ads/QuickGameAds.h"
#include "tests/support/game_fixture.h"

namespace {

using namespace Vornak::ADParam;
using Strings = std::vector<std::string>;

// The tests play the part of the runtime: calls on the ads end in "not support" lines, and answers
// are JSON strings handed to named operations on the ad. Answers about creation find their
// callbacks through a registry keyed by callback id, while load and error reports go to handlers
// added on the ad itself. The name counters and the registry are static, so the fixture resets
// them to make names such as "BannerAd0" predictable.
class QuickGameAds : public GameFixture {
 protected:
  QuickGameAds() {
    BannerAdFactory::i = 0;
    NativeAdFactory::i = 0;
    RTCallbackRegistry::Clear();
  }
  // Callbacks still waiting refer to locals of a test that has ended, so they are dropped here.
  ~QuickGameAds() override { RTCallbackRegistry::Clear(); }
  static Strings Infos(const eng::LogCapture& logs) {
    Strings out;
    for (const auto& l : logs.Lines())
      if (l.level == eng::LogLevel::Info) out.push_back(l.text);
    return out;
  }
};

TEST_F(QuickGameAds, FactoriesNameObjectsAndOnlyLogTheRuntime) {
  eng::LogCapture logs;
  BannerAd* b0 = BannerAdFactory::CreatBannerAd("bn", true);
  BannerAd* b1 = BannerAdFactory::CreatBannerAd("bn", false);
  NativeAd* n0 = NativeAdFactory::CreatNaviteAd("nt", {}, {}, {});
  ASSERT_TRUE(b0 && b1 && n0);
  // Banners and natives are counted apart, so the first native is number 0 although two banners
  // came before it.
  EXPECT_EQ(b0->Owner()->Name(), "BannerAd0");
  EXPECT_EQ(b1->Owner()->Name(), "BannerAd1");
  EXPECT_EQ(n0->Owner()->Name(), "NativeAd0");
  EXPECT_TRUE(b0->Owner()->KeptAcrossLoads());
  b0->Load();
  n0->Load();
  n0->ReportAdShow("nt");
  n0->ReportAdClick("nt");
  EXPECT_EQ(Infos(logs),
            (Strings{"KIVO CreatBannerAd", "RTCreateBannerAd not support", "KIVO CreatBannerAd",
                     "RTCreateBannerAd not support", "RTCreateNativeAd not support", "RTOnBannerLoad not support",
                     "RTLoad not support", "RTReportAdShow not support", "RTReportAdClick not support"}));
  // The Ref is taken before Destroy, because b1 may not be used afterwards. The object is gone
  // once the next frame has run, and Destroy also accepts null.
  eng::Ref<BannerAd> gone = b1;
  BannerAd::Destroy(b1);
  NativeAd::Destroy(nullptr);
  Frames(1);
  EXPECT_FALSE(gone);
  EXPECT_EQ(engine.Find("BannerAd1"), nullptr);
}

TEST_F(QuickGameAds, CallbackRegistryRunsEachCallbackOnce) {
  Strings calls;
  NativeAd* ad = NativeAdFactory::CreatNaviteAd(
      "nt", [&](const RTCreateNativeAdStatus& s) { calls.push_back("success " + std::to_string(s.code) + s.data); },
      [&](const RTCreateNativeAdStatus&) { calls.push_back("fail"); }, [&] { calls.push_back("complete"); });
  const std::string id = ad->CallbackId();
  ASSERT_FALSE(id.empty());
  // Builds an answer for this ad's id. Type 0 is success, 1 is fail and 2 is complete.
  auto answer = [&](int type) {
    return R"({"callbackId": ")" + id + R"(", "type": )" + std::to_string(type) + R"(, "code": 7, "data": "x"})";
  };
  eng::LogCapture logs;
  EXPECT_EQ(eng::SendMessage(*ad->Owner(), "_onCreateNativeAd", answer(0)), 1);
  ad->_onCreateNativeAd(answer(0));  // a second success: dropped
  ad->_onCreateNativeAd(answer(1));  // and a fail after it too
  EXPECT_EQ(calls, (Strings{"success 7x"}));
  // One warning for each dropped answer. Success and fail exclude each other: whichever comes
  // first uses up both, while complete stays available.
  EXPECT_EQ(logs.Count(eng::LogLevel::Warning), 2u);
  ad->_onCreateNativeAd(answer(2));
  ad->_onCreateNativeAd(answer(2));  // the id is forgotten after complete
  EXPECT_EQ(calls, (Strings{"success 7x", "complete"}));
  EXPECT_EQ(RTCallbackRegistry::PendingCount(), 0u);

  NativeAd* other =
      NativeAdFactory::CreatNaviteAd("nt", {}, [&](const RTCreateNativeAdStatus&) { calls.push_back("fail"); }, {});
  other->_onCreateNativeAd(R"({"callbackId": ")" + other->CallbackId() + R"(", "type": 1})");
  // An empty complete callback still ends the entry; otherwise ids of ads made without one would
  // stay in the registry.
  other->_onCreateNativeAd(R"({"callbackId": ")" + other->CallbackId() + R"(", "type": 2})");  // empty complete
  EXPECT_EQ(calls.back(), "fail");
  EXPECT_EQ(RTCallbackRegistry::PendingCount(), 0u);
}

TEST_F(QuickGameAds, BadRuntimeAnswersAreDroppedWithALog) {
  int runs = 0;
  NativeAd* ad = NativeAdFactory::CreatNaviteAd("nt", [&](const RTCreateNativeAdStatus&) { ++runs; }, {}, {});
  ad->OnError([&](const RTAdError&) { ++runs; });
  ad->OnLoad([&](const RTAdLoadSuccess&) { ++runs; });
  const std::string id = ad->CallbackId();
  // Blanks after a valid answer are harmless in JSON, so when this is appended below only the size
  // limit can be what refuses it.
  const std::string huge(RTCallbackRegistry::kMaxAnswerBytes + 1, ' ');
  // Answers that are malformed or have a wrong type count as errors. A well-formed answer for an
  // id nobody registered is only a warning. The level in each row pins that difference.
  struct Case {
    std::string answer;
    eng::LogLevel level;
  } create_cases[] = {
      {"", eng::LogLevel::Error},
      {"\xc3\x28", eng::LogLevel::Error},
      {"[1, 2]", eng::LogLevel::Error},
      {R"({"callbackId": 5, "type": 0})", eng::LogLevel::Error},
      {R"({"callbackId": ")" + id + R"(", "type": "0"})", eng::LogLevel::Error},
      {R"({"callbackId": ")" + id + R"(", "type": 9})", eng::LogLevel::Error},
      {R"({"callbackId": ")" + id + R"(", "type": 0, "code": 1.5})", eng::LogLevel::Error},
      {R"({"callbackId": "rt999999", "type": 0})", eng::LogLevel::Warning},
      {"{\"callbackId\": \"" + id + "\", \"type\": 0}" + huge, eng::LogLevel::Error},
      {std::string(100, '[') + std::string(100, ']'), eng::LogLevel::Error},
  };
  for (const Case& c : create_cases) {
    eng::LogCapture logs;
    ad->_onCreateNativeAd(c.answer);
    // The cut keeps the oversized answer out of the failure message.
    EXPECT_EQ(logs.Count(c.level), 1u) << c.answer.substr(0, 60);
  }
  for (const std::string& bad : {std::string("nope"), std::string(R"({"errCode": "x"})")}) {
    eng::LogCapture logs;
    ad->_onLoadErrorCallback(bad);
    EXPECT_EQ(logs.Count(eng::LogLevel::Error), 1u);
  }
  // Wrong types at three depths: the list itself, an entry of an image list, and a number too
  // large for a 32-bit integer. One bad field refuses the whole answer.
  for (const std::string& bad : {std::string(R"({"adList": {}})"), std::string(R"({"adList": [{"imgUrlList": [3]}]})"),
                                 std::string(R"({"adList": [{"creativeType": 99999999999}]})")}) {
    eng::LogCapture logs;
    ad->_onLoadSuccCallback(bad);
    EXPECT_EQ(logs.Count(eng::LogLevel::Error), 1u) << bad;
  }
  // Handlers were set for success, error and load, so zero means that no refused answer reached
  // any of them, not even in part.
  EXPECT_EQ(runs, 0);
}

TEST_F(QuickGameAds, NativeReportsStartWithTheFirstHandlerAndReachEveryHandler) {
  NativeAd* ad = NativeAdFactory::CreatNaviteAd("nt", {}, {}, {});
  eng::LogCapture logs;
  Strings seen;
  // Empty handlers are ignored and do not ask the runtime for reports, hence the empty log below.
  ad->OnError({});
  ad->OnLoad({});
  EXPECT_TRUE(Infos(logs).empty());
  ad->OnError([&](const RTAdError& e) { seen.push_back("e1 " + std::to_string(e.errCode) + e.errMsg); });
  ad->OnError([&](const RTAdError&) { seen.push_back("e2"); });
  ad->OnLoad([&](const RTAdLoadSuccess& s) { seen.push_back("load " + s.adList.at(0).title); });
  // Two error handlers were added but the request appears once: only the first real handler of
  // each kind starts the reports.
  EXPECT_EQ(Infos(logs), (Strings{"RTOnLoadError not support", "RTOnLoad not support"}));
  EXPECT_EQ(eng::SendMessage(*ad->Owner(), "_onLoadErrorCallback", R"({"errCode": 1004, "errMsg": "无广告"})"), 1);
  ad->_onLoadSuccCallback(R"({"adList": [{"title": "T", "imgUrlList": ["a"], "creativeType": 2}]})");
  // Handlers of one kind run in the order in which they were added, and one report reaches both
  // error handlers.
  EXPECT_EQ(seen, (Strings{"e1 1004无广告", "e2", "load T"}));
}

TEST_F(QuickGameAds, BannerDisplayErrorLogsAndRunsItsHandlers) {
  BannerAd* ad = BannerAdFactory::CreatBannerAd("bn", false);
  int runs = 0;
  // The empty handler must be skipped when the error arrives, so the count below is 1.
  ad->OnError({});
  ad->OnError([&](const RTAdError&) { ++runs; });
  eng::LogCapture logs;
  EXPECT_EQ(eng::SendMessage(*ad->Owner(), "BannerAD_OnError", R"({"errCode": 2001, "errMsg": "timeout"})"), 1);
  EXPECT_TRUE(logs.Has(eng::LogLevel::Info, "RPK_BannerAD_OnDisplayError: 2001 timeout"));
  EXPECT_EQ(runs, 1);
  // Broken JSON is logged as an error and stops before the handlers, so the count stays where it
  // was.
  ad->BannerAD_OnError("{");
  EXPECT_EQ(logs.Count(eng::LogLevel::Error), 1u);
  EXPECT_EQ(runs, 1);
}

}  // namespace
