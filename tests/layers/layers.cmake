# The layers as tests. A game file that includes a backend header must not build: each probe is a
# one-line game-side source including one backend's header, compiled with salvo_game's usage
# requirements; its test passes only on that backend's own refusal. The runtime probe, which includes
# every runtime header, must build, so a probe cannot fail for another reason unnoticed.
file(GLOB runtime_headers RELATIVE ${CMAKE_SOURCE_DIR}/src CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.h)
set(probe_includes "")
foreach(h ${runtime_headers})
  string(APPEND probe_includes "#include \"${h}\"\n")
endforeach()
set(probes runtime box2d/box2d_physics.h sqlite/sqlite_store.h offline/offline_sign_in.h sdl/audio.h
  online/online_services.h)
foreach(probe ${probes})
  if(probe STREQUAL "runtime")
    set(name runtime)
    set(content "${probe_includes}")
  else()
    get_filename_component(name ${probe} DIRECTORY)
    set(content "#include \"platform/${probe}\"\n")
  endif()
  set(source ${CMAKE_BINARY_DIR}/layer_probes/game_includes_${name}.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "${content}int salvoLayerProbe() { return 0; }\n")
  add_library(layer_probe_${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_link_libraries(layer_probe_${name} PRIVATE salvo_game)
  add_test(NAME layers.game_includes_${name}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layer_probe_${name})
  # One build at a time in the build folder.
  set_tests_properties(layers.game_includes_${name} PROPERTIES RESOURCE_LOCK build_folder TIMEOUT 300)
  if(NOT name STREQUAL "runtime")
    set_tests_properties(layers.game_includes_${name} PROPERTIES
      PASS_REGULAR_EXPRESSION "platform/${name}/ is a backend: only what links salvo_${name}")
  endif()
endforeach()

# The libraries behind the backends stay out of the game and the runtime too.
add_test(NAME layers.no_library_includes
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/scan.cmake)

# docs/ARCHITECTURE.md's folder tables against the tree: every src/ folder listed, behaviours only in
# the game's folders.
add_test(NAME layers.architecture_folders
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -P ${CMAKE_CURRENT_LIST_DIR}/folders.cmake)

# What the binaries load when they start (tests/layers/linked_libraries.cmake).
foreach(binary salvo salvo-server)
  add_test(NAME layers.${binary}_loads_no_window_library
    COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${binary}> -P ${CMAKE_CURRENT_LIST_DIR}/linked_libraries.cmake)
endforeach()

# No fused multiply-add in what plays the game (tests/layers/no_fused_arithmetic.cmake), where the
# build switches them off (SALVO_NO_FMA).
if(SALVO_NO_FMA)
  foreach(binary salvo salvo-server)
    add_test(NAME layers.${binary}_has_no_fused_multiply_add
      COMMAND ${CMAKE_COMMAND} -DBINARY=$<TARGET_FILE:${binary}> -P ${CMAKE_CURRENT_LIST_DIR}/no_fused_arithmetic.cmake)
  endforeach()
endif()
