/*
 * Draws the UI system's list of textured, optionally clipped triangle batches over the current
 * framebuffer. After a successful Init, Prepare uploads the list's changed geometry once a frame,
 * and Draw then replays it, either for the full height or once for each band of rows. Prepare
 * keeps pointers to the UiSystem and its list, so both must stay alive and unchanged until the
 * last Draw of that frame. Textures are uploaded on demand while drawing, through Bind. Version
 * numbers decide what is sent again.
 */
#include "engine/render/internal/ui_pass.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/core/engine.h"
#include "engine/render/internal/gl_program.h"
#include "engine/ui/ui_system.h"

namespace eng::detail {
namespace {

// Maps canvas units to clip space without flipping y, so canvas y = 0 is the viewport's bottom
// edge. On a canvas 1600 wide, x = 400 gives 400 / 1600 * 2 - 1 = -0.5.
constexpr const char* kUiVert = R"(
layout(location = 0) in vec2 a_position;   // canvas units
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_colour;

uniform vec2 u_canvas_size;

out vec2 v_uv;
out vec4 v_colour;

void main() {
  gl_Position = vec4(a_position / u_canvas_size * 2.0 - 1.0, 0.0, 1.0);
  v_uv = a_uv;
  v_colour = a_colour;
}
)";

constexpr const char* kUiFrag = R"(
in vec2 v_uv;
in vec4 v_colour;

uniform sampler2D u_texture;

layout(location = 0) out vec4 o_colour;

void main() {
  o_colour = texture(u_texture, v_uv) * v_colour;
}
)";

// With a buffer bound, GL reads these pointer arguments as byte offsets into it.
const void* ByteOffset(std::size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// Makes `buffer` (bound to `target`) hold at least `bytes`; re-specified each frame.
void Reserve(GLenum target, GLuint buffer, std::size_t bytes, std::size_t& capacity) {
  glBindBuffer(target, buffer);
  // At least doubles when it grows, so a slowly growing list does not force a new size each time:
  // from 1000, a need of 1100 gives 2000 and a need of 5000 gives 5000.
  if (bytes > capacity) capacity = std::max(bytes, capacity * 2);
  // Respecifying with null discards the old contents and lets GL hand out new storage while
  // earlier draws still read the old. Callers must therefore refill everything they use.
  glBufferData(target, static_cast<GLsizeiptr>(capacity), nullptr, GL_STREAM_DRAW);
}

}  // namespace

UiPass::~UiPass() {
  // A dead context took its objects with it, and GL must not be called then. A pass that never
  // reached Init has no flag and leaves here too.
  if (!context_alive_ || !*context_alive_) return;
  if (program_) glDeleteProgram(program_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  GLuint buffers[] = {vertices_, indices_};
  glDeleteBuffers(2, buffers);
  for (const Texture& t : textures_)
    if (t.id) glDeleteTextures(1, &t.id);
}

bool UiPass::Init(bool es_shading, std::shared_ptr<const bool> context_alive, std::string& error) {
  context_alive_ = std::move(context_alive);
  program_ = BuildProgram("ui", "ui.vert", kUiVert, "ui.frag", kUiFrag, es_shading, error);
  if (!program_) return false;
  u_canvas_size_ = glGetUniformLocation(program_, "u_canvas_size");
  u_texture_ = glGetUniformLocation(program_, "u_texture");
  glUseProgram(program_);
  // Sampler uniforms hold a texture unit, here the unit 0 that Draw activates. The program
  // remembers it, so once is enough.
  glUniform1i(u_texture_, 0);
  glUseProgram(0);

  glGenVertexArrays(1, &vao_);
  glGenBuffers(1, &vertices_);
  glGenBuffers(1, &indices_);
  glBindVertexArray(vao_);
  // glVertexAttribPointer records the array buffer bound at that moment, so this has to precede
  // the attribute setup. Later growth keeps the same buffer name, and the recorded attributes stay
  // valid.
  Reserve(GL_ARRAY_BUFFER, vertices_, 1024 * sizeof(UiVertex), vertex_capacity_);
  const GLsizei stride = sizeof(UiVertex);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, ByteOffset(offsetof(UiVertex, x)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, ByteOffset(offsetof(UiVertex, u)));
  glEnableVertexAttribArray(2);
  // Normalized: a byte of 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, ByteOffset(offsetof(UiVertex, rgba)));
  // The element buffer binding belongs to the vertex array, so it is made while vao_ is bound.
  Reserve(GL_ELEMENT_ARRAY_BUFFER, indices_, 1536 * sizeof(std::uint32_t), index_capacity_);
  glBindVertexArray(0);
  return true;
}

// Returns the GL texture for a UI texture index, uploading it if its version changed; 0 tells Draw
// to skip the batch. When no usable pixels are given, an earlier upload stays in use. Despite the
// name, an unchanged texture is not bound here.
GLuint UiPass::Bind(int texture, const UiTexture* pixels) {
  if (texture < 0) return 0;
  if (static_cast<std::size_t>(texture) >= textures_.size()) textures_.resize(static_cast<std::size_t>(texture) + 1);
  Texture& t = textures_[static_cast<std::size_t>(texture)];
  if (!pixels || !pixels->pixels || pixels->width <= 0 || pixels->height <= 0) return t.id;
  if (!t.id) {
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  if (t.version != pixels->version) {
    glBindTexture(GL_TEXTURE_2D, t.id);
    // Coverage (the glyph atlas) is one channel, read by the shader as white
    // at that alpha through the texture's swizzle.
    const bool coverage = pixels->format == UiTexture::Format::Coverage;
    const GLenum format = coverage ? GL_RED : GL_RGBA;
    // Rows are tightly packed. Under GL's default alignment of 4, a one-channel row 101 pixels
    // wide would be read as 104 bytes and the image would shear.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // Same size and format: the storage and its swizzle still fit, so only the pixels are
    // replaced.
    if (t.width == pixels->width && t.height == pixels->height && t.format == pixels->format) {
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, pixels->width, pixels->height, format, GL_UNSIGNED_BYTE, pixels->pixels);
    } else {
      glTexImage2D(GL_TEXTURE_2D, 0, coverage ? GL_R8 : GL_RGBA8, pixels->width, pixels->height, 0, format,
                   GL_UNSIGNED_BYTE, pixels->pixels);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, coverage ? GL_ONE : GL_RED);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, coverage ? GL_ONE : GL_GREEN);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, coverage ? GL_ONE : GL_BLUE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, coverage ? GL_RED : GL_ALPHA);
    }
    t.version = pixels->version;
    t.width = pixels->width;
    t.height = pixels->height;
    t.format = pixels->format;
  }
  return t.id;
}

void UiPass::Prepare(Engine& engine, int width_px, int height_px) {
  // Cleared first, so that every early return leaves Draw with nothing to do instead of a stale
  // list.
  prepared_ui_ = nullptr;
  prepared_ = nullptr;
  UiSystem* ui = UiSystem::Find(engine);
  if (!ui || width_px <= 0 || height_px <= 0) return;
  ui->SetScreenSize_px(width_px, height_px);
  const UiDrawList& list = ui->DrawList();
  if (list.batches.empty()) return;
  // The buffers keep the last list uploaded: a list that did not change is not
  // sent again, nor its indices while only its quads' corners and colours did.
  glBindVertexArray(vao_);
  if (!uploaded_ || uploaded_version_ != list.version) {
    const std::size_t vbytes = list.vertices.size() * sizeof(UiVertex);
    Reserve(GL_ARRAY_BUFFER, vertices_, vbytes, vertex_capacity_);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(vbytes), list.vertices.data());
    // Checked only inside the vertex test: new indices are noticed only if list.version changes
    // along with indices_version.
    if (!uploaded_ || uploaded_indices_version_ != list.indices_version) {
      const std::size_t ibytes = list.indices.size() * sizeof(std::uint32_t);
      // Relies on vao_ being bound above, since this rebinds the element buffer of the current
      // vertex array.
      Reserve(GL_ELEMENT_ARRAY_BUFFER, indices_, ibytes, index_capacity_);
      glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(ibytes), list.indices.data());
      uploaded_indices_version_ = list.indices_version;
    }
    uploaded_ = true;
    uploaded_version_ = list.version;
  }
  glBindVertexArray(0);
  prepared_ui_ = ui;
  prepared_ = &list;
  prepared_width_px_ = width_px;
  prepared_height_px_ = height_px;
}

// Returns the number of draw calls made. rows_px of 0 or less, or of the full height or more,
// turns off the skipping of batches by row.
int UiPass::Draw(int first_row_px, int rows_px) {
  if (!prepared_) return 0;
  UiSystem* ui = prepared_ui_;
  const UiDrawList& list = *prepared_;
  const int width_px = prepared_width_px_, height_px = prepared_height_px_;

  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glEnable(GL_BLEND);
  // Alpha is accumulated separately. Half-transparent UI over an opaque pixel gives 0.5 + 1 * 0.5
  // = 1, where the colour factors would leave 0.75 and make the framebuffer translucent.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glUseProgram(program_);
  if (!(list.canvas_size == canvas_size_set_)) {
    glUniform2f(u_canvas_size_, list.canvas_size.x, list.canvas_size.y);
    canvas_size_set_ = list.canvas_size;
  }
  glBindVertexArray(vao_);
  glActiveTexture(GL_TEXTURE0);

  const float sx = static_cast<float>(width_px) / list.canvas_size.x;
  const float sy = static_cast<float>(height_px) / list.canvas_size.y;
  int calls = 0;
  bool scissor = false;
  GLuint bound = 0;  // what this pass bound to unit 0 (the 3D passes leave theirs)
  // A batch whose quads lie wholly outside the bound rows (a band's) covers
  // none of its samples: it is left out, with a pixel's margin either side.
  // The batches' rows are found once a list, at its first band.
  const bool band = rows_px > 0 && rows_px < height_px;
  if (band && (!batch_rows_known_ || batch_rows_version_ != list.version)) {
    batch_rows_.resize(list.batches.size());
    for (std::size_t i = 0; i < list.batches.size(); ++i) {
      const UiBatch& b = list.batches[i];
      // A batch without a valid vertex keeps this inverted range, so the band test below drops it.
      float lo = INFINITY, hi = -INFINITY;
      const std::size_t end = std::min<std::size_t>(b.first_index + b.index_count, list.indices.size());
      for (std::size_t k = b.first_index; k < end; ++k) {
        const std::uint32_t v = list.indices[k];
        if (v >= list.vertices.size()) continue;
        lo = std::min(lo, list.vertices[v].y);
        hi = std::max(hi, list.vertices[v].y);
      }
      batch_rows_[i] = {lo, hi};
    }
    batch_rows_known_ = true;
    batch_rows_version_ = list.version;
  }
  const float band_lo = static_cast<float>(first_row_px - 1);
  const float band_hi = static_cast<float>(first_row_px + rows_px + 1);
  for (std::size_t i = 0; i < list.batches.size(); ++i) {
    const UiBatch& b = list.batches[i];
    // The stored rows are canvas units and are scaled to pixels here, so a new viewport height
    // needs no new scan.
    if (band && (batch_rows_[i].second * sy < band_lo || batch_rows_[i].first * sy > band_hi)) continue;
    const UiTexture* pixels = b.texture == 0 ? &ui->AtlasTexture() : ui->SpriteTexture(b.texture);
    const GLuint id = Bind(b.texture, pixels);
    if (!id) continue;
    // Bind either leaves unit 0 alone or binds the very texture it returns, so `bound` stays a
    // reliable record.
    if (id != bound) {
      glBindTexture(GL_TEXTURE_2D, id);
      bound = id;
    }
    if (b.clipped) {
      if (!scissor) glEnable(GL_SCISSOR_TEST);
      scissor = true;
      // Rounded outward so that partly covered pixels stay inside: with sx = 1.5, x = 10.3 and
      // width 20 span 15.45 to 45.45, giving columns 15 up to 46.
      const int x0 = static_cast<int>(std::floor(b.clip.x * sx)), y0 = static_cast<int>(std::floor(b.clip.y * sy));
      const int x1 = static_cast<int>(std::ceil((b.clip.x + b.clip.width) * sx));
      const int y1 = static_cast<int>(std::ceil((b.clip.y + b.clip.height) * sy));
      // The scissor box counts from the framebuffer's row 0, which is the band's first row: a clip
      // starting at row 300 in a band from row 270 starts at 30. GL rejects negative sizes, hence
      // the clamp to 0.
      glScissor(x0, y0 - first_row_px, std::max(0, x1 - x0), std::max(0, y1 - y0));
    } else if (scissor) {
      glDisable(GL_SCISSOR_TEST);
      scissor = false;
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.index_count), GL_UNSIGNED_INT,
                   ByteOffset(b.first_index * sizeof(std::uint32_t)));
    ++calls;
  }
  // Left on, the last clip would also cut later draws and clears.
  if (scissor) glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glBindVertexArray(0);
  glUseProgram(0);
  return calls;
}

}  // namespace eng::detail
