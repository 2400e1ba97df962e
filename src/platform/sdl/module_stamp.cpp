// Which build the module comes from, compiled into the module alone: the binary that loads it
// refuses one from another build (platform/sdl/backend_loaded.cpp).
#include "build_stamp.h"

extern "C" const char* salvo_sdl_stamp() { return SALVO_BUILD_STAMP; }
