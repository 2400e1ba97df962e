#pragma once
// The final state of a run as JSON (--dump): objects with their behaviours' fields, the log,
// the service requests and the store.
#include <string>

#include <nlohmann/json.hpp>

namespace salvo {

class FrameProfile;
class Scene;

/// The dump of `scene` after `framesRun` frames. Keys keep a fixed order, so equal states give
/// equal text.
nlohmann::ordered_json dumpScene(Scene& scene, long framesRun);

/// Writes the dump to `path` (through a temporary file, so a failed write leaves no half file).
/// With a profile, a "profile" section follows the others (its timings differ from run to run).
bool writeDump(Scene& scene, long framesRun, const std::string& path, std::string& error,
               const FrameProfile* profile = nullptr);

}  // namespace salvo
