#pragma once
// Stands in for the system's <GLES3/gl3.h> when Dear ImGui's OpenGL 3 back-end
// is built in its OpenGL ES 3 form (eng_imgui_backends): its GL calls then go
// through the renderer's own loader, which serves desktop GL 3.3 core and
// OpenGL ES 3.0 contexts alike.
#include <glad/gles2.h>
