/*
 * Removes an object on contact when its tag is one of two ball tags.
 */
#include "flow/wall_bottom.h"

#include "platform/object.h"

namespace salvo {

void WallBottom::contact(Object& other) {
    if (other.tag() == "ball" || other.tag() == "ballx2") other.remove();
}

}  // namespace salvo
