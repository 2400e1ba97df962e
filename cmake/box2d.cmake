# Box2D, built here from Debian's box2d source package for the desktop and the browser alike: a
# static library at fixed flags, with the timer of cmake/box2d/b2_timer.cpp in place of its own.
# tools/box2d.sh unpacks the source into the cache this looks in; nothing is downloaded here.
# Sets SALVO_BOX2D_ID, the text the build identity holds for it: the package version and a digest of
# every source file, this recipe and its flags (see docs/replay-format.md).
set(salvo_cache "$ENV{SALVO_CACHE_DIR}")
if(NOT salvo_cache)
  if(DEFINED ENV{XDG_CACHE_HOME} AND NOT "$ENV{XDG_CACHE_HOME}" STREQUAL "")
    set(salvo_cache "$ENV{XDG_CACHE_HOME}/salvo")
  else()
    set(salvo_cache "$ENV{HOME}/.cache/salvo")
  endif()
endif()
if(NOT SALVO_BOX2D_SOURCE)
  file(GLOB unpacked LIST_DIRECTORIES true "${salvo_cache}/box2d-*/debian/changelog")
  set(newest "")
  if(unpacked)
    list(SORT unpacked COMPARE NATURAL ORDER DESCENDING)
    list(GET unpacked 0 newest)
    get_filename_component(newest "${newest}" DIRECTORY)
    get_filename_component(newest "${newest}" DIRECTORY)
  endif()
  set(SALVO_BOX2D_SOURCE "${newest}" CACHE PATH "Debian's box2d source, unpacked (tools/box2d.sh)" FORCE)
endif()
if(NOT EXISTS "${SALVO_BOX2D_SOURCE}/include/box2d/box2d.h" OR NOT EXISTS "${SALVO_BOX2D_SOURCE}/debian/changelog")
  message(FATAL_ERROR "No Box2D source in \"${SALVO_BOX2D_SOURCE}\" (looked in ${salvo_cache}): "
    "run `bash tools/deps.sh` (tools/box2d.sh unpacks Debian's box2d source there), "
    "or set SALVO_BOX2D_SOURCE to an unpacked one")
endif()
file(STRINGS "${SALVO_BOX2D_SOURCE}/debian/changelog" box2d_entry LIMIT_COUNT 1)
if(NOT box2d_entry MATCHES "^box2d \\(([^)]+)\\)")
  message(FATAL_ERROR "${SALVO_BOX2D_SOURCE}/debian/changelog does not start with a box2d entry")
endif()
set(box2d_package_version ${CMAKE_MATCH_1})

# Floating point as written: no contraction into fused multiply-adds (GCC contracts by default in
# its GNU modes, which -mfma then turns into other numbers), no fast-math reordering, and one
# optimisation level whatever the build type asks. Asserts stay out as in Debian's build.
set(SALVO_BOX2D_FLAGS -O2 -ffp-contract=off -fno-fast-math -fno-finite-math-only -DNDEBUG -w)
file(GLOB_RECURSE box2d_sources "${SALVO_BOX2D_SOURCE}/src/*.cpp")
list(FILTER box2d_sources EXCLUDE REGEX "/common/b2_timer\\.cpp$")
add_library(salvo_box2d_engine STATIC ${box2d_sources} ${CMAKE_SOURCE_DIR}/cmake/box2d/b2_timer.cpp)
target_include_directories(salvo_box2d_engine SYSTEM PUBLIC "${SALVO_BOX2D_SOURCE}/include")
target_include_directories(salvo_box2d_engine PRIVATE "${SALVO_BOX2D_SOURCE}/src")
# SALVO_NO_FMA (CMakeLists.txt): no fused multiply-add instructions on x86 either, which GCC's
# vectoriser would use despite -ffp-contract=off; the same intent as the flags above, so it stays
# out of the digest, which the browser build (with no such instructions) shares.
target_compile_options(salvo_box2d_engine PRIVATE ${SALVO_BOX2D_FLAGS} ${SALVO_NO_FMA})
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${CMAKE_SOURCE_DIR}/cmake/box2d/b2_timer.cpp)

file(GLOB_RECURSE box2d_inputs "${SALVO_BOX2D_SOURCE}/src/*" "${SALVO_BOX2D_SOURCE}/include/*")
list(SORT box2d_inputs)
set(box2d_text "flags ${SALVO_BOX2D_FLAGS}\n")
foreach(f IN LISTS box2d_inputs ITEMS ${CMAKE_SOURCE_DIR}/cmake/box2d.cmake ${CMAKE_SOURCE_DIR}/cmake/box2d/b2_timer.cpp)
  file(SHA256 "${f}" h)
  if(f MATCHES "^${CMAKE_SOURCE_DIR}/")
    file(RELATIVE_PATH rel "${CMAKE_SOURCE_DIR}" "${f}")
  else()
    file(RELATIVE_PATH rel "${SALVO_BOX2D_SOURCE}" "${f}")
  endif()
  string(APPEND box2d_text "${rel} ${h}\n")
endforeach()
string(SHA256 box2d_digest "${box2d_text}")
string(SUBSTRING "${box2d_digest}" 0 16 box2d_digest)
set(SALVO_BOX2D_ID "box2d ${box2d_package_version} ${box2d_digest}")
message(STATUS "Box2D ${box2d_package_version} from ${SALVO_BOX2D_SOURCE}, build digest ${box2d_digest}")
