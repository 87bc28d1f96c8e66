#pragma once
// The GL entry points: the OpenGL ES 3.0 loader that glad generates at build
// time (engine/render/CMakeLists.txt), filled through SDL_GL_GetProcAddress
// by Window::Open. Only the render module's own .cpp files include this.
#include <glad/gles2.h>
