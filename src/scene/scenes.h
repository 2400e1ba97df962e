#pragma once
// The scenes the host can run, and the default deployment settings.
namespace salvo {

class Scene;

/// Builds the game's main scene into an empty scene (objects, templates, references).
void buildMainScene(Scene& scene);
/// Builds the lab scene (a test bench of the launcher and board) into an empty scene.
void buildLabScene(Scene& scene);
/// The default settings (JSON object); a --settings file is merged over them.
const char* defaultSettingsJson();

}  // namespace salvo
