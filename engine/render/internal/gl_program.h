#pragma once
// Compiling and linking the renderer's shader programs.
#include <string>

#include "engine/render/internal/gl.h"

namespace eng::detail {

// How stage sources start: the version line and default precisions.
// es_shading: the context takes GLSL ES 3.00 (an ES 3 context, or desktop GL
// with ARB_ES3_compatibility); otherwise GLSL 3.30 core is used, which reads
// the same bodies.
std::string ShaderPreamble(bool es_shading);

// Compiles both stages (preamble + text) and links them. Returns the program,
// or 0 with `error` set to one message naming the failing stage and holding
// the compiler's or linker's log.
GLuint BuildProgram(const std::string& program_name, const std::string& vertex_name, const std::string& vertex_text,
                    const std::string& fragment_name, const std::string& fragment_text, bool es_shading,
                    std::string& error);

}  // namespace eng::detail
