// The few operating-system facilities the simulator needs beyond standard
// C++, kept here so a port only touches this file (and batch, which is
// POSIX-only).
#pragma once

#include <string>

namespace sim {

bool StderrIsTerminal();
unsigned CpuCount();

/// Writes `contents` to `path` through a temporary file in the same folder
/// that replaces `path` only once it is complete. Returns false and sets
/// `error` when anything fails; nothing is left half-written.
bool WriteFileAtomically(const std::string& path, const std::string& contents, std::string* error);

/// Folder of the running executable, with a trailing separator, or "".
std::string ExecutableDir();

}  // namespace sim
