# The browser build (Emscripten; see tools/web.sh): index.html, index.js, index.wasm and index.data
# in the build folder. The game and its runtime are the desktop's libraries; only the host differs.
# The libraries are static here, and their packages name them so.
foreach(lib SDL2::SDL2 SDL2_ttf::SDL2_ttf SDL2_image::SDL2_image)
  if(NOT TARGET ${lib} AND TARGET ${lib}-static)
    add_library(${lib} ALIAS ${lib}-static)
  endif()
endforeach()

add_executable(salvo_web src/web/web_main.cpp)
target_link_libraries(salvo_web PRIVATE salvo_app salvo_sdl)
set_target_properties(salvo_web PROPERTIES OUTPUT_NAME index SUFFIX ".html")
# The fonts go where the game already looks for them.
set(SALVO_WEB_FONTS
  /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
  /usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf)
set(preload "")
foreach(font ${SALVO_WEB_FONTS})
  list(APPEND preload "SHELL:--preload-file ${font}@${font}")
endforeach()
target_link_options(salvo_web PRIVATE
  ${preload}
  "SHELL:--shell-file ${CMAKE_SOURCE_DIR}/web/shell.html"
  "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/pre.js"
  -fexceptions
  -lidbfs.js
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sENVIRONMENT=web
  -sEXIT_RUNTIME=0
  -sMINIFY_HTML=0  # Debian's htmlmin is not the one emcc expects
  "-sEXPORTED_RUNTIME_METHODS=[FS,UTF8ToString,ccall]"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/web/library.js"
  "-sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=[salvo_sdl_audio_helpers]")
set_property(TARGET salvo_web APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/web/shell.html ${CMAKE_SOURCE_DIR}/web/pre.js ${CMAKE_SOURCE_DIR}/web/library.js)

# EM_ASM blocks are JavaScript, where $0 names an argument.
foreach(target salvo_sdl salvo_web)
  target_compile_options(${target} PRIVATE -Wno-dollar-in-identifier-extension -Wno-gnu-zero-variadic-macro-arguments)
endforeach()
# Clang (Emscripten's compiler) warns where GCC does not: typeid of a behaviour through a pointer,
# private fields kept for later.
foreach(target salvo_runtime salvo_sdl salvo_game salvo_app salvo_web)
  target_compile_options(${target} PRIVATE -Wno-potentially-evaluated-expression -Wno-unused-private-field)
endforeach()
