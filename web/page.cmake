# The page: knobby.js and knobby.wasm, knobby.data (the assets and the game's
# fonts, preloaded into /assets and /fonts), and index.html beside them.
set(kb_fonts "${CMAKE_BINARY_DIR}/web-fonts")
file(MAKE_DIRECTORY "${kb_fonts}")
# The fonts the desktop finds through fontconfig, copied from Debian's packages
# (fonts-wqy-microhei, fonts-dejavu-core) under the names text.cpp looks for.
foreach(font /usr/share/fonts/truetype/wqy/wqy-microhei.ttc /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf)
  if(NOT EXISTS "${font}")
    message(FATAL_ERROR "${font} is missing: install fonts-wqy-microhei and fonts-dejavu-core")
  endif()
  configure_file("${font}" "${kb_fonts}/" COPYONLY)
endforeach()

set_target_properties(knobby PROPERTIES SUFFIX ".js")
target_link_options(knobby PRIVATE
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  "-sEXPORTED_FUNCTIONS=['_main','_knobby_back']"
  "-sEXPORTED_RUNTIME_METHODS=['FS','IDBFS','addRunDependency','removeRunDependency','callMain']"
  # (SHELL: keeps the two --preload-file options: CMake would merge repeated ones)
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${kb_fonts}@/fonts")
# A change to the assets is a new knobby.data.
file(GLOB_RECURSE kb_asset_files CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*")
set_property(TARGET knobby APPEND PROPERTY LINK_DEPENDS ${kb_asset_files})
# The page beside them, copied at every build of the game, and the game's own
# driver scripts (assets/scripts/), so index.html?scene=level1&script=level1.win
# rides level 1 as knobby --scene level1 --script assets/scripts/level1.win does.
file(GLOB kb_scripts CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/scripts/*")
add_custom_target(knobby_page
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${CMAKE_SOURCE_DIR}/web/index.html" "${CMAKE_BINARY_DIR}/index.html"
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${kb_scripts} "${CMAKE_BINARY_DIR}/")
add_dependencies(knobby knobby_page)
