#pragma once
// The renderer's last pass: the engine's UI (engine/ui) drawn over the 3D
// view, in canvas order, as batched textured quads: one draw call per run of
// quads with the same texture and clip rectangle. The glyph atlas and the
// sprites are uploaded when their pixels change, the quads when the UI's
// draw list does.
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/internal/gl.h"
#include "engine/ui/draw_list.h"

namespace eng {
class Engine;
class UiSystem;
}

namespace eng::detail {

class UiPass {
 public:
  UiPass() = default;
  ~UiPass();
  UiPass(const UiPass&) = delete;
  UiPass& operator=(const UiPass&) = delete;

  // GL objects on the current context; false with `error` set when the program does not build.
  bool Init(bool es_shading, std::shared_ptr<const bool> context_alive, std::string& error);
  // Once a frame, before drawing: the engine's UI list brought up to date for
  // a frame of width x height pixels and uploaded. When there is nothing to
  // draw (no UI, an empty list, no frame), Draw then draws nothing.
  void Prepare(Engine& engine, int width_px, int height_px);
  // Draws the prepared list into the bound framebuffer (once a band of a frame
  // drawn in bands). Returns the draw calls made. `first_row_px` is the
  // frame's row at the bound framebuffer's row 0 (its viewport moved down as
  // far): clip rectangles follow. `rows_px` is how many rows the bound
  // framebuffer has (0: the whole frame's); batches outside them are skipped.
  int Draw(int first_row_px = 0, int rows_px = 0);

 private:
  struct Texture {
    GLuint id = 0;
    std::uint64_t version = 0;
    int width = 0, height = 0;
    UiTexture::Format format = UiTexture::Format::Rgba;
  };
  // The texture's GL name, made or updated from `pixels` first; 0 when it has none.
  GLuint Bind(int texture, const UiTexture* pixels);

  std::shared_ptr<const bool> context_alive_;
  GLuint program_ = 0, vao_ = 0, vertices_ = 0, indices_ = 0;
  GLint u_canvas_size_ = -1, u_texture_ = -1;
  std::size_t vertex_capacity_ = 0, index_capacity_ = 0;
  std::vector<Texture> textures_;  // by texture number (0 the atlas, then the sprites: dense)
  // What Prepare made ready this frame: the list, its owner, the frame's size.
  UiSystem* prepared_ui_ = nullptr;
  const UiDrawList* prepared_ = nullptr;
  int prepared_width_px_ = 0, prepared_height_px_ = 0;
  // Each batch's lowest and highest y (canvas units) in the list of that version.
  std::vector<std::pair<float, float>> batch_rows_;
  bool batch_rows_known_ = false;
  std::uint64_t batch_rows_version_ = 0;
  // What the vertex and index buffers hold: the UI draw list of that version,
  // its indices of that indices_version.
  bool uploaded_ = false;
  std::uint64_t uploaded_version_ = 0;
  std::uint64_t uploaded_indices_version_ = 0;
  // u_canvas_size as last set (the program is the pass's own); NaN until set.
  Vec2 canvas_size_set_{std::nanf(""), std::nanf("")};
};

}  // namespace eng::detail
