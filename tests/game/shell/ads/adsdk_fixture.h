#pragma once
// The advert gate on a stopped wall clock in UTC+8, with its dispatcher and
// the channel components, and a record whose limits are all open unless a
// test closes them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "engine/platform/consent_gate.h"
#include "engine/platform/endpoints.h"
#include "engine/platform/http.h"
#include "engine/platform/wall_clock.h"
#include "game/shell/ads/ADSDK.h"
#include "game/shell/ads/Admanager.h"
#include "tests/game/shell/ads/ads_fixture.h"

class AdsdkFixture : public AdsFixture {
 protected:
  using ADSDK = Vornak::ADParam::ADSDK;
  using Record = Vornak::ADParam::AdParamScriptObject;

  AdsdkFixture() {
    if (const char* tz = std::getenv("TZ")) saved_tz_ = tz;
    setenv("TZ", "CST-8", 1);       // no daylight saving, no zone files needed
    SetNow("2026-12-23 10:00:00");  // a Wednesday
    ADSDK::ResetStatics();
    saved_limits_ = ADSDK::lookupLimits;
    eng::ConsentGate::Open();
  }
  ~AdsdkFixture() override {
    eng::ConsentGate::Close();
    eng::Endpoints::Reset();
    ADSDK::lookupLimits = saved_limits_;
    ADSDK::ResetStatics();
    eng::WallClock::UseSystem();
    if (saved_tz_)
      setenv("TZ", saved_tz_->c_str(), 1);
    else
      unsetenv("TZ");
  }

  static void SetNow(const std::string& local) {
    std::optional<std::int64_t> t = eng::WallClock::ParseLocal(local);
    ASSERT_TRUE(t.has_value()) << local;
    eng::WallClock::Set(*t);
  }

  // A record with every limit open: ads on, no region or hour blocking, dates in the past.
  static std::shared_ptr<Record> OpenRecord() {
    auto r = std::make_shared<Record>();
    r->limitTime = Vornak::ADParam::SerializableDateTime({2026, 1, 1, 0, 0, 0});
    r->limitTime_treasure = r->limitTime;
    r->adParams[0].adName = "test";
    r->adParams[0].BannerIDS = {"bn1"};
    r->adParams[0].NativeIDS = {"nt1"};
    return r;
  }

  // A root "ADSDK" with an Admanager and an ADSDK taking `record` (null: the built-in one).
  ADSDK* MakeAdsdk(std::shared_ptr<const Record> record, const std::string& name = "ADSDK") {
    engine.BeginBatch();
    eng::Object* obj = engine.CreateObject(name);
    obj->AddComponent<Vornak::ADParam::Admanager>();
    ADSDK* sdk = obj->AddComponent<ADSDK>();
    sdk->adParamScriptObject = std::move(record);
    engine.EndBatch();
    return sdk;
  }

  // Frames with a little real time between them until `done` or `limit` passes.
  void RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  static std::size_t CountInfo(const eng::LogCapture& logs, const std::string& text) {
    std::size_t n = 0;
    for (const auto& l : logs.Lines()) n += l.level == eng::LogLevel::Info && l.text == text;
    return n;
  }

 private:
  std::optional<std::string> saved_tz_;
  eng::HttpLimits saved_limits_;
};
