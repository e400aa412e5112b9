// Writing a command's output files: all of them or none, and never by
// replacing something that is not a plain file. A regular file (or a
// symlink to one, which stays a symlink) is replaced in one piece through a
// temporary file beside it; a FIFO, a device or another special file is
// written through as it is (`--json /dev/null` discards, it does not
// replace /dev/null); a directory or a dangling symlink is refused.
#pragma once

#include <string>
#include <vector>

namespace sim {

struct OutputFile {
    std::string path;
    std::string contents;
};

/// Refuses two outputs on one file: the same path, or two names of one
/// existing file. `paths` may hold "" (no output) and "-" (stdout, which may
/// also be asked for only once).
bool CheckDistinctOutputs(const std::vector<std::string>& paths, std::string* error);

/// Checks, before any work is done for them, that each output path can be
/// written: not a directory or a dangling symlink, and in a folder that
/// exists and may be written to (the file is replaced through a temporary
/// file beside it). "" and "-" are skipped. False and a one-line `error`
/// naming the path otherwise.
bool CheckOutputPaths(const std::vector<std::string>& paths, std::string* error);

/// The same for a folder an output writes files into (batch --html DIR):
/// an existing directory we may write to, or one that can be made in an
/// existing writable folder.
bool CheckOutputFolder(const std::string& dir, std::string* error);

/// Writes every file or, when any cannot be written, none of the regular
/// ones (a special file written before the failure stays written). Returns
/// false and a one-line `error` naming the path on failure.
bool WriteOutputs(const std::vector<OutputFile>& files, std::string* error);

}  // namespace sim
