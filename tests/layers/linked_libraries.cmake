# Fails when BINARY loads, at its start, a window, audio or image library (directly or through
# another library): the desktop binary loads them with its module when it first needs them, and the
# score server never does.
execute_process(COMMAND ldd ${BINARY} OUTPUT_VARIABLE libraries RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${BINARY} failed")
endif()
string(REGEX MATCHALL "[^\n\t /]*(SDL|X11|xcb|Xext|Xcursor|Xi|Xrandr|Xss|wayland|decor|drm|gbm|EGL|GL|vulkan|asound|pulse|pipewire|sndio|jack|samplerate|freetype|harfbuzz|png|jpeg|tiff|webp|avif|jxl)[^\n\t /]*\\.so[.0-9]*"
  found "${libraries}")
if(found)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "${BINARY} loads ${found}")
endif()
message(STATUS "${BINARY}: no window, audio or image library")
