// The GL renderer's shaders, written once for two dialects: desktop OpenGL 3.3
// core ("#version 330 core", what the desktop window asks for) and OpenGL ES
// 3.0 ("#version 300 es", with default precisions), for a browser or phone
// port. Which one a context takes is decided when the renderer starts (by the
// kind of context it finds). Making the sources needs no GL context, so tests
// can check them.
#pragma once

#include <string>

namespace kb {

enum class GlDialect { Desktop33, Es30 };

enum class ShaderStage { Vertex, Fragment };

// The renderer's programs.
enum class ShaderProgram {
    Color,   // 2D triangles in canvas or world units with a colour per vertex
    Sprite,  // a sprite mesh kept on the GPU, drawn at many placements (instanced)
    Text,    // glyph quads sampling an atlas page
    Lit,     // the 3D pass: a directional light, ambient light and fog
    Picture, // a sprite's kept picture (premultiplied colours), drawn as a quad
};
constexpr int kShaderProgramCount = 5;

// The whole source of one stage of a program in a dialect, version line first.
std::string shaderSource(ShaderProgram program, ShaderStage stage, GlDialect dialect);

const char* shaderProgramName(ShaderProgram program);

}  // namespace kb
