#pragma once
// Files the run writes besides the store (dump, screenshot, replay, log) and its own files beside
// it: written whole or not at all, and never waited on for a reader that is not there.
#include <string>
#include <string_view>

namespace salvo {

/// Writes `bytes` to `path`. A regular file (or none) is replaced through a temporary file beside it,
/// so a failed write leaves what was there; a link is followed to the file it names; a device or
/// pipe is written into, never replaced. False, with the reason in `error`, when any write failed.
bool writeOutputFile(const std::string& path, std::string_view bytes, std::string& error);

/// Replaces one of the game's own files beside its store (its account, the scores waiting for the
/// server, the kept replays) with `bytes`, so that a kill at any moment leaves the old file or the
/// new one, whole: through a temporary opened without following links and only if none is there
/// but a leftover of an earlier run, readable by its owner only, synced, renamed into place and the
/// folder synced. Only a regular file is replaced, never written into (a hard link to another file
/// leaves that file as it was); a link, folder, pipe or device in its place is left alone and the
/// reason is in `error`. With `aside`, the file replaced is first kept under the first free name of
/// *aside, *aside.1 ... *aside.99, which `aside` then holds (empty when there was no file); no room
/// there and nothing is replaced.
bool writeOwnFile(const std::string& path, std::string_view bytes, std::string& error, std::string* aside = nullptr);

/// open(2) for writing, with `flags` and `mode` as there, that does not wait for a reader: on a FIFO
/// that no program reads it fails at once (ENXIO), where open(2) would hold the run forever. Writes
/// through the descriptor wait as usual. -1 with errno set on failure.
int openForWriting(const std::string& path, int flags, unsigned mode = 0644);

/// What an open or write failure's errno means here, naming a pipe that no program reads.
std::string writeFailure(int err);

}  // namespace salvo
