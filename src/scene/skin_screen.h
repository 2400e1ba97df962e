#pragma once
// The skin screen: one tile per ball skin (the skin buttons), a preview of the selected skin and
// a back button. It opens over the title screen.
#include "platform/handle.h"

namespace salvo {

class Scene;

/// The skin screen, hidden, as a child of `parent`. Its skin buttons are named "0", "1", ...;
/// "SkinsClose" hides it again.
ObjectRef buildSkinScreen(Scene& scene, ObjectRef parent);

}  // namespace salvo
