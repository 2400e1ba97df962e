#include "scene/hud_count.h"

#include <cctype>
#include <string>

#include "platform/scene.h"

namespace salvo {

void LauncherCount::frame() {
    const Object* g = gun.get();
    const Object* source = ballText.get();
    TextLabel* label = object().text();
    if (!g || !source || !source->text() || !label) return;
    std::string text = source->text()->text;
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    // Only beside a game in play: a card over the board (the game over's) hides the count with it.
    label->text = source->activeInHierarchy() ? text : std::string();
    // Beside the launcher, on the side away from the aim, wherever the move pad put it.
    const Vec3 at = g->position();
    object().setPosition({at.x - 2.8f, at.y + 0.1f, at.z - 0.2f});
}

void LauncherCount::fields(FieldVisitor& v) {
    v.field("gun", gun);
    v.field("ballText", ballText);
}

}  // namespace salvo
