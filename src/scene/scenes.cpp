#include "scene/scenes.h"

#include "platform/scene.h"

// Placeholder until the scene builders land: the host runs, with nothing in the scene.
namespace salvo {

void buildMainScene(Scene& scene) { (void)scene; }
void buildLabScene(Scene& scene) { (void)scene; }
const char* defaultSettingsJson() { return "{}"; }

}  // namespace salvo
