// The developer overlay on an offscreen window: what it reads from the log,
// F12, and ImGui drawing on each kind of GL context the window opens.
#include "engine/render/dev_overlay.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "tests/engine/render/render_test_scene.h"

namespace {

using namespace render_test;

void PushKey(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  SDL_PushEvent(&e);
  e.type = SDL_KEYUP;
  SDL_PushEvent(&e);
}

class DevOverlayTest : public OffscreenRender {
 protected:
  void SetUp() override {
    OffscreenRender::SetUp();
    if (IsSkipped()) return;
    BuildArena(*engine);
    renderer = Attach();
    ASSERT_NE(renderer, nullptr);
    overlay = eng::DevOverlay::Attach(*renderer);
  }
  void TearDown() override {
    overlay.reset();  // before the renderer and its window
    OffscreenRender::TearDown();
  }
  eng::Renderer* renderer = nullptr;
  std::unique_ptr<eng::DevOverlay> overlay;
};

TEST_F(DevOverlayTest, KeepsHostLinesWatchesAndABoundedTail) {
  overlay->WatchLog("gate", "屏蔽原因");
  eng::Log::Info("host: request 301 null");
  eng::Log::Info("屏蔽原因 : 当前地区被屏蔽");
  eng::Log::Info("host: reply {\"iMsgId\":301,\"iPararm1\":1}");
  eng::Log::Info("something else");
  eng::Log::Info("屏蔽原因 : 当前时间未到");
  Frames(1);
  ASSERT_EQ(overlay->HostLines().size(), 2u);
  EXPECT_EQ(overlay->HostLines()[0].text, "host: request 301 null");
  EXPECT_EQ(overlay->HostLines()[1].text, "host: reply {\"iMsgId\":301,\"iPararm1\":1}");
  ASSERT_EQ(overlay->Watches().size(), 1u);
  EXPECT_EQ(overlay->Watches()[0].last, "屏蔽原因 : 当前时间未到");  // the last one wins

  // A long run keeps only the newest lines, shown or not.
  for (std::size_t i = 0; i < eng::DevOverlay::kTailLines + 50; ++i) eng::Log::Info("line {}", i);
  Frames(1);
  ASSERT_EQ(overlay->Tail().size(), eng::DevOverlay::kTailLines);
  EXPECT_EQ(overlay->Tail().back().text, "line " + std::to_string(eng::DevOverlay::kTailLines + 49));
  for (std::size_t i = 0; i < eng::DevOverlay::kHostLines + 5; ++i) eng::Log::Info("host: request {} null", i);
  Frames(1);
  EXPECT_EQ(overlay->HostLines().size(), eng::DevOverlay::kHostLines);
}

TEST_F(DevOverlayTest, F12ShowsAndHidesIt) {
  eng::LogCapture log;
  EXPECT_FALSE(overlay->Visible());
  PushKey(SDLK_F12);
  Frames(3);
  EXPECT_TRUE(overlay->Visible());
  EXPECT_TRUE(log.Has(eng::LogLevel::Info, "developer overlay: on (F12 hides it); no font with Chinese, Latin only"));
  PushKey(SDLK_F12);
  Frames(1);
  EXPECT_FALSE(overlay->Visible());
  EXPECT_EQ(log.Count(eng::LogLevel::Error), 0u);
}

// ImGui's GL back-end speaks the renderer's shading language on every context.
TEST(DevOverlayContexts, DrawsOnGlesAndDesktopGl) {
  for (eng::GlContext context : {eng::GlContext::Gles3, eng::GlContext::DesktopCore}) {
    SCOPED_TRACE(context == eng::GlContext::Gles3 ? "OpenGL ES 3.0" : "desktop GL 3.3 core");
    eng::WindowOptions options;
    options.offscreen = true;
    options.width_px = 320;
    options.height_px = 180;
    options.gl = context;
    std::string why;
    auto window = eng::Window::Open(options, &why);
    if (!window) GTEST_SKIP() << "offscreen GL is not available here: " << why;
    eng::LogCapture log;
    testing::internal::CaptureStderr();
    {
      eng::Engine engine;
      BuildArena(engine);
      eng::Renderer* r = eng::Renderer::Attach(engine, *window);
      ASSERT_NE(r, nullptr);
      auto overlay = eng::DevOverlay::Attach(*r, BRAWLER_FONT_FILE);
      ASSERT_TRUE(overlay->SetVisible(true));
      eng::Log::Info("屏蔽原因 : 当前工作时间被屏蔽");  // Chinese in the tail: the UI's face has it
      for (int i = 0; i < 5; ++i) engine.RunFrame(1.0f / 60.0f);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("ImGui"), std::string::npos) << err;  // the back-end prints shader faults there
    EXPECT_TRUE(log.Has(eng::LogLevel::Info, "developer overlay: on (F12 hides it)"));
    EXPECT_EQ(log.Count(eng::LogLevel::Error), 0u);
  }
}

}  // namespace
