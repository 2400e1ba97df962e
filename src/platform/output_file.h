#pragma once
// Files the run writes besides the store (dump, screenshot, replay, log): written whole or not at
// all, and never waited on for a reader that is not there.
#include <string>
#include <string_view>

namespace salvo {

/// Writes `bytes` to `path`. A regular file (or none) is replaced through a temporary file beside it,
/// so a failed write leaves what was there; a link is followed to the file it names; a device or
/// pipe is written into, never replaced. False, with the reason in `error`, when any write failed.
bool writeOutputFile(const std::string& path, std::string_view bytes, std::string& error);

/// open(2) for writing, with `flags` and `mode` as there, that does not wait for a reader: on a FIFO
/// that no program reads it fails at once (ENXIO), where open(2) would hold the run forever. Writes
/// through the descriptor wait as usual. -1 with errno set on failure.
int openForWriting(const std::string& path, int flags, unsigned mode = 0644);

/// What an open or write failure's errno means here, naming a pipe that no program reads.
std::string writeFailure(int err);

}  // namespace salvo
