// The GL the renderer draws with: desktop OpenGL 3.3 (or ES 3) through epoxy,
// or, in the browser, WebGL 2 through the OpenGL ES 3.0 headers.
#pragma once

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>

namespace kb::gl {
inline bool desktopGl() { return false; }
// The version as epoxy gives it: 30 for 3.0.
inline int version() { return 30; }
}  // namespace kb::gl
#else
#include <epoxy/gl.h>

namespace kb::gl {
inline bool desktopGl() { return epoxy_is_desktop_gl(); }
inline int version() { return epoxy_gl_version(); }
}  // namespace kb::gl
#endif
