#pragma once
// Files the run writes besides the store (dump, screenshot): written whole or not at all.
#include <string>
#include <string_view>

namespace salvo {

/// Writes `bytes` to `path`. A regular file (or none) is replaced through a temporary file beside it,
/// so a failed write leaves what was there; a link is followed to the file it names; a device or
/// pipe is written into, never replaced. False, with the reason in `error`, when any write failed.
bool writeOutputFile(const std::string& path, std::string_view bytes, std::string& error);

}  // namespace salvo
