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
    Picture, // a sprite's kept picture (premultiplied colours), drawn as a quad
    // The lit programs stay last and together: the 3D pass indexes them from Lit.
    Lit,     // the 3D pass: a directional light, ambient light and fog
    // The same with a material: the ones that end in Shiny add a highlight and
    // a glow (the colour as it is); Mapped takes a texture by the mesh's
    // coordinates, World one fixed in the world along each face's main axis,
    // Terrain two so (one on faces turned up, one on the rest). Each is a
    // program of its own, so what a draw does not use costs nothing (a
    // software rasterizer pays for every branch).
    LitShiny,
    LitMapped,
    LitMappedShiny,
    LitWorld,
    LitWorldShiny,
    LitTerrain,
    // Colours as they are: no light, no fog (the sky).
    Unlit,
};
constexpr int kShaderProgramCount = 12;

// The lit program of a material: texture 0 none, 1 by the mesh's coordinates,
// 2 fixed in the world, 3 the terrain's pair, 4 unlit; shiny, with a highlight and glow.
ShaderProgram litProgram(int texture, bool shiny);

// The whole source of one stage of a program in a dialect, version line first.
std::string shaderSource(ShaderProgram program, ShaderStage stage, GlDialect dialect);

const char* shaderProgramName(ShaderProgram program);

}  // namespace kb
