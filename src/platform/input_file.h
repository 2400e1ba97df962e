#pragma once
// Files the run reads (settings, script and replay named on the command line, its own files beside
// the store): read whole, up to a bound, without waiting on a pipe that nobody writes.
#include <cstddef>
#include <optional>
#include <string>

namespace salvo {

/// The bound for the small files the game keeps for itself beside its store (an account, the scores
/// waiting for the score server): far above what they hold.
constexpr std::size_t kMaxOwnFileBytes = 1u << 20;

/// Reads at most `maxBytes` + 1 bytes of `path`: one more than the bound tells the caller the input
/// is too large, however much a device such as /dev/zero would give. A FIFO that no program writes
/// reads as empty at once; a pipe that is written is read to its end. None, with the reason in
/// `error`, for a folder or a file that cannot be read.
std::optional<std::string> readInputFile(const std::string& path, std::size_t maxBytes, std::string& error);

/// What stands at `path` in place of a regular file ("a link", "a folder", "a pipe", "a device",
/// "a socket"), never following a link; empty for a regular file or none at all.
std::string inTheWay(const std::string& path);

/// Reads one of the game's own files beside its store as readInputFile() does, up to kMaxOwnFileBytes
/// + 1, but only a regular file: a link is not followed, and nothing is opened in place of a folder,
/// pipe or device. None with `error` empty when there is no file; none with the reason otherwise.
/// `maxBytes` raises the bound for files that may be larger (a kept replay).
std::optional<std::string> readOwnFile(const std::string& path, std::string& error,
                                       std::size_t maxBytes = kMaxOwnFileBytes);

}  // namespace salvo
