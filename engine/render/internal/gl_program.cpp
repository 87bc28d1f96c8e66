/*
 * Turns two GLSL stage bodies into one linked GL program. BuildProgram compiles the vertex text,
 * then the fragment text, through CompileStage and links the results. The first step that fails
 * fills `error`, deletes what was created before it and yields 0, so callers test the returned
 * name before reading `error`. A GL context must be current throughout.
 */
#include "engine/render/internal/gl_program.h"

#include <fmt/format.h>

#include <vector>

namespace eng::detail {
namespace {

std::string InfoLog(GLuint object, bool is_program) {
  GLint length = 0;
  if (is_program) {
    glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
  } else {
    glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
  }
  // GL counts the terminating null in the length, so 1 already means an empty log.
  if (length <= 1) return "(no log)";
  std::vector<char> text(static_cast<std::size_t>(length));
  if (is_program) {
    glGetProgramInfoLog(object, length, nullptr, text.data());
  } else {
    glGetShaderInfoLog(object, length, nullptr, text.data());
  }
  // Built from the C string, so the copy ends at GL's null and not at the buffer's full size.
  std::string log(text.data());
  while (!log.empty() && (log.back() == '\n' || log.back() == '\r' || log.back() == ' ')) log.pop_back();
  return log;
}

// Returns a shader the caller must delete, or 0 with nothing left behind; `error` is untouched on
// success.
GLuint CompileStage(GLenum kind, const std::string& name, const std::string& text, bool es_shading, std::string& error) {
  // "#line 1" after the preamble: the log's line numbers are the stage text's own.
  std::string source = ShaderPreamble(es_shading) + "#line 1\n" + text;
  GLuint shader = glCreateShader(kind);
  if (!shader) {
    error = fmt::format("render: cannot create shader \"{}\" (GL error 0x{:x})", name, glGetError());
    return 0;
  }
  const char* src = source.c_str();
  // A null length array makes GL read up to the terminating null. GL copies the text, so `source`
  // may go out of scope afterwards.
  glShaderSource(shader, 1, &src, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    error = fmt::format("render: shader \"{}\" does not compile:\n{}", name, InfoLog(shader, false));
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

std::string ShaderPreamble(bool es_shading) {
  if (es_shading) {
    return "#version 300 es\n"
           "precision highp float;\n"
           "precision highp int;\n";
  }
  return "#version 330 core\n";
}

GLuint BuildProgram(const std::string& program_name, const std::string& vertex_name, const std::string& vertex_text,
                    const std::string& fragment_name, const std::string& fragment_text, bool es_shading,
                    std::string& error) {
  GLuint vs = CompileStage(GL_VERTEX_SHADER, vertex_name, vertex_text, es_shading, error);
  if (!vs) return 0;
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, fragment_name, fragment_text, es_shading, error);
  // The vertex stage is already compiled here and would leak without its own delete.
  if (!fs) {
    glDeleteShader(vs);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  glDeleteShader(vs);  // flagged; freed with the program
  glDeleteShader(fs);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    error = fmt::format("render: shader program \"{}\" ({} + {}) does not link:\n{}", program_name, vertex_name,
                        fragment_name, InfoLog(program, true));
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

}  // namespace eng::detail
