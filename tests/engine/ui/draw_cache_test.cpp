// The UI's draw list is kept from frame to frame: every change to what is
// drawn must still reach it, in draw order, and an unchanged frame keeps it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/ui/ui_fixture.h"

namespace {

using eng::Vec2;
using eng::Vec3;

// Plain rectangles of distinct colours: every quad lands in the atlas's one
// batch, so the vertices run in draw order. Names of objects are their
// colours' red byte, read back from the list.
class DrawCacheTest : public UiFixture {
 protected:
  eng::Object* Panel(int red, Vec2 at, eng::Object* parent = nullptr) {
    eng::Object* o = AddRect(std::to_string(red).c_str(), at, {40, 40}, parent);
    o->AddComponent<eng::UiImage>()->colour = {static_cast<float>(red) / 255.0f, 0, 0};
    return o;
  }
  // The red byte of each quad, in draw order.
  std::vector<int> Drawn() {
    const eng::UiDrawList& list = eng::UiSystem::Of(engine).DrawList();
    std::vector<int> out;
    for (std::size_t i = 0; i < list.vertices.size(); i += 4)
      out.push_back(static_cast<int>(list.vertices[i].rgba & 0xff));
    return out;
  }
  std::uint64_t Version() { return eng::UiSystem::Of(engine).DrawList().version; }
};

TEST_F(DrawCacheTest, EveryChangeToTheHierarchyReachesTheList) {
  struct Case {
    const char* what;
    std::function<void(eng::Object* a, eng::Object* b, eng::Object* c)> change;
    std::vector<int> drawn;  // a = 10 with child c = 30, then b = 20
  };
  const Case cases[] = {
      {"child added", [this](eng::Object*, eng::Object* b, eng::Object*) { Panel(40, {0, 0}, b); },
       {10, 30, 20, 40}},
      {"object destroyed now", [this](eng::Object* a, eng::Object*, eng::Object*) { engine.DestroyNow(a); },
       {20}},
      {"object destroyed at the frame's end",
       [this](eng::Object*, eng::Object*, eng::Object* c) {
         engine.Destroy(c);
         Frames(1);
       },
       {10, 20}},
      {"moved under another parent", [](eng::Object*, eng::Object* b, eng::Object* c) { c->SetParent(b); },
       {10, 20, 30}},
      {"made the last sibling", [](eng::Object* a, eng::Object*, eng::Object*) { a->SetAsLastSibling(); },
       {20, 10, 30}},
      {"subtree deactivated", [](eng::Object* a, eng::Object*, eng::Object*) { a->SetActive(false); },
       {20}},
      {"subtree deactivated and back",
       [this](eng::Object* a, eng::Object*, eng::Object*) {
         a->SetActive(false);
         Drawn();
         a->SetActive(true);
       },
       {10, 30, 20}},
      {"graphic disabled", [](eng::Object*, eng::Object* b, eng::Object*) {
         b->GetComponent<eng::UiImage>()->SetEnabled(false);
       },
       {10, 30}},
      {"a component destroyed, another added before the next draw",
       [this](eng::Object*, eng::Object* b, eng::Object*) {
         engine.Destroy(b->GetComponent<eng::UiImage>());
         Frames(1);
         b->AddComponent<eng::UiImage>()->colour = {50 / 255.0f, 0, 0};
       },
       {10, 30, 50}},
      {"colour changed", [](eng::Object*, eng::Object* b, eng::Object*) {
         b->GetComponent<eng::UiImage>()->colour = {60 / 255.0f, 0, 0};
       },
       {10, 30, 60}},
      {"group alpha to zero", [](eng::Object* a, eng::Object*, eng::Object*) {
         a->AddComponent<eng::CanvasGroup>()->alpha = 0;
       },
       {20}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    eng::Object* a = Panel(10, {0, 0});
    eng::Object* c = Panel(30, {0, 0}, a);
    eng::Object* b = Panel(20, {100, 0});
    Frames(1);
    ASSERT_EQ(Drawn(), (std::vector<int>{10, 30, 20}));
    k.change(a, b, c);
    EXPECT_EQ(Drawn(), k.drawn);
    for (eng::Object* child : std::vector<eng::Object*>(canvas_object->Children())) engine.DestroyNow(child);
    EXPECT_TRUE(Drawn().empty());
  }
}

TEST_F(DrawCacheTest, AnUnchangedFrameKeepsTheListAndAMovedBarRemakesIt) {
  eng::Object* bar = Panel(10, {0, 0});
  auto* fill = bar->GetComponent<eng::UiImage>();
  AddRect("Text", {0, 50}, {300, 40})->AddComponent<eng::Label>()->SetText("剩余敌人 3");
  Frames(1);
  const std::uint64_t v = Version();
  EXPECT_EQ(Version(), v);

  bar->GetComponent<eng::RectTransform>()->anchored_position = {5, 0};
  EXPECT_NE(Version(), v);
  EXPECT_FLOAT_EQ(eng::UiSystem::Of(engine).DrawList().vertices[0].x, 5);

  fill->fill_01 = 0.5f;
  const eng::UiDrawList& list = eng::UiSystem::Of(engine).DrawList();
  EXPECT_FLOAT_EQ(list.vertices[1].x - list.vertices[0].x, 20);

  const int glyphs = list.glyphs;
  engine.FindComponents<eng::Label>()[0]->SetText("剩余敌人 12");
  EXPECT_EQ(eng::UiSystem::Of(engine).DrawList().glyphs, glyphs + 1);

  // A screen of another size scales the canvas: the list is made again.
  const std::uint64_t before_resize = Version();
  eng::UiSystem::Of(engine).SetScreenSize_px(2668, 1500);
  EXPECT_NE(Version(), before_resize);
}

// Moves and colour changes are written into the kept list in place; the
// result must be the list a fresh build makes, quad for quad (a clipped quad
// moved under later ones changes the batches).
TEST_F(DrawCacheTest, ChangesWrittenInPlaceMatchAListMadeAfresh) {
  struct Case {
    const char* what;
    std::function<void(eng::Object* bar, eng::Object* text)> change;
    bool masked = false;  // the bar masks a child: two batches
  };
  const Case cases[] = {
      {"a bar moved", [](eng::Object* bar, eng::Object*) {
         bar->GetComponent<eng::RectTransform>()->anchored_position = {7, 3};
       }},
      {"a bar half full", [](eng::Object* bar, eng::Object*) { bar->GetComponent<eng::UiImage>()->fill_01 = 0.5f; }},
      {"a bar recoloured", [](eng::Object* bar, eng::Object*) {
         bar->GetComponent<eng::UiImage>()->colour = {0, 1, 0};
       }},
      {"a label moved over the bar", [](eng::Object*, eng::Object* text) {
         text->GetComponent<eng::RectTransform>()->anchored_position = {0.3f, 0.6f};
       }},
      {"a label faded", [](eng::Object*, eng::Object* text) { text->GetComponent<eng::Label>()->alpha = 0.5f; }},
      {"a clipped bar moved under the label", [](eng::Object* bar, eng::Object*) {
         bar->Children()[0]->GetComponent<eng::RectTransform>()->anchored_position = {10, 150};
       },
       true},
  };
  auto& ui = eng::UiSystem::Of(engine);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Panel(5, {600, 600});  // first, so that later plain quads have a batch to join
    eng::Object* bar = Panel(10, {0, 0});
    if (k.masked) {
      bar->AddComponent<eng::Mask>();
      Panel(20, {10, 10}, bar);
    }
    eng::Object* text = AddRect("Text", {0, 150}, {300, 40});
    text->AddComponent<eng::Label>()->SetText("剩余敌人 3");
    Panel(40, {200, 0});
    Frames(1);
    ui.DrawList();
    k.change(bar, text);
    const eng::UiDrawList kept = ui.DrawList();
    // Another screen size and back: the list made from nothing.
    ui.SetScreenSize_px(2668, 1500);
    ui.DrawList();
    ui.SetScreenSize_px(static_cast<int>(eng::kReferenceResolution.x), static_cast<int>(eng::kReferenceResolution.y));
    const eng::UiDrawList& fresh = ui.DrawList();
    ASSERT_EQ(kept.vertices.size(), fresh.vertices.size());
    for (std::size_t i = 0; i < kept.vertices.size(); ++i) {
      const eng::UiVertex &a = kept.vertices[i], &b = fresh.vertices[i];
      EXPECT_TRUE(a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v && a.rgba == b.rgba) << "vertex " << i;
    }
    EXPECT_EQ(kept.indices, fresh.indices);
    ASSERT_EQ(kept.batches.size(), fresh.batches.size());
    for (std::size_t i = 0; i < kept.batches.size(); ++i) {
      EXPECT_EQ(kept.batches[i].first_index, fresh.batches[i].first_index);
      EXPECT_EQ(kept.batches[i].index_count, fresh.batches[i].index_count);
      EXPECT_EQ(kept.batches[i].clipped, fresh.batches[i].clipped);
    }
    EXPECT_EQ(kept.glyphs, fresh.glyphs);
    for (eng::Object* child : std::vector<eng::Object*>(canvas_object->Children())) engine.DestroyNow(child);
  }
}

}  // namespace
