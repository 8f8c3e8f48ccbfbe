# The browser build's libraries, under the names the desktop's find_package and
# pkg_check_modules give them, so the rest of the build is the same for both.
# KNOBBY_WEB_LIBS is the folder tools/web/libs.sh built them into (from Debian's
# source packages); OpenAL is emscripten's own over WebAudio; GLM is Debian's
# header-only package, and so is nlohmann-json; the GL is WebGL 2 through SDL's GLES headers, and the
# fonts are files bundled with the assets (no epoxy, no fontconfig).
set(KNOBBY_WEB_LIBS "" CACHE PATH "The browser libraries' folder (tools/web/libs.sh prints it)")
if(NOT EXISTS "${KNOBBY_WEB_LIBS}/lib/libSDL2.a")
  message(FATAL_ERROR "KNOBBY_WEB_LIBS is '${KNOBBY_WEB_LIBS}', which holds no browser libraries: build them with tools/web/libs.sh")
endif()
set(kb_web_inc "${KNOBBY_WEB_LIBS}/include")
set(kb_web_lib "${KNOBBY_WEB_LIBS}/lib")

# kb_web_library(TARGET INCLUDES <dirs> LIBS <archives> [OPTIONS <link options>])
function(kb_web_library target)
  cmake_parse_arguments(arg "" "" "INCLUDES;LIBS;OPTIONS" ${ARGN})
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  if(arg_INCLUDES)
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${arg_INCLUDES}")
    # Their warnings are not the game's.
    set_target_properties(${target} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${arg_INCLUDES}")
  endif()
  set(libs)
  foreach(l ${arg_LIBS})
    list(APPEND libs "${kb_web_lib}/lib${l}.a")
  endforeach()
  if(libs)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}")
  endif()
  if(arg_OPTIONS)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_OPTIONS "${arg_OPTIONS}")
  endif()
endfunction()

# GLM's headers alone, seen through a folder of their own (never all of /usr/include).
set(kb_glm_dir "${CMAKE_BINARY_DIR}/web-include")
if(NOT EXISTS /usr/include/glm/glm.hpp)
  message(FATAL_ERROR "GLM's headers are missing (/usr/include/glm): install libglm-dev")
endif()
file(MAKE_DIRECTORY "${kb_glm_dir}")
file(CREATE_LINK /usr/include/glm "${kb_glm_dir}/glm" SYMBOLIC)
# nlohmann-json's headers (Debian's nlohmann-json3-dev) the same way, for the online games service.
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann-json's headers are missing (/usr/include/nlohmann): install nlohmann-json3-dev")
endif()
set(kb_json_dir "${CMAKE_BINARY_DIR}/web-include-json")
file(MAKE_DIRECTORY "${kb_json_dir}")
file(CREATE_LINK /usr/include/nlohmann "${kb_json_dir}/nlohmann" SYMBOLIC)

kb_web_library(box2d::box2d INCLUDES "${kb_web_inc}" LIBS box2d)
kb_web_library(SDL2::SDL2 INCLUDES "${kb_web_inc};${kb_web_inc}/SDL2" LIBS SDL2)
kb_web_library(SDL2_ttf::SDL2_ttf INCLUDES "${kb_web_inc};${kb_web_inc}/SDL2;${kb_web_inc}/freetype2" LIBS SDL2_ttf freetype SDL2)
kb_web_library(OpenAL::OpenAL OPTIONS "-lopenal")
kb_web_library(SQLite::SQLite3 INCLUDES "${kb_web_inc}" LIBS sqlite3)
kb_web_library(glm::glm INCLUDES "${kb_glm_dir}")
kb_web_library(nlohmann_json::nlohmann_json INCLUDES "${kb_json_dir}")
kb_web_library(PkgConfig::BULLET INCLUDES "${kb_web_inc}/bullet" LIBS BulletDynamics BulletCollision LinearMath)
kb_web_library(PkgConfig::EPOXY)
kb_web_library(PkgConfig::FONTCONFIG)

# The game throws and catches (a bad scene file is an error, not a crash).
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine)
add_link_options(-fexceptions)
