#pragma once
// Where the main scene's camera and controls stand on each canvas. The scene is built on the
// landscape canvas (main_scene.cpp); held upright, the board takes the full width in the middle
// and the level, ball count, boosters and recall move to bands above and below it. Only what is
// drawn moves: the world, its bodies and every rule stay as they are.
#include "platform/camera.h"

namespace salvo {

class Scene;

/// The camera on the portrait canvas: the board from wall to wall across the width, its top
/// wall just under the top band.
Camera portraitCamera();

/// Makes the scene follow its canvas (Scene::setCanvasLayout); the main scene installs it last.
void installMainLayout(Scene& scene);

}  // namespace salvo
