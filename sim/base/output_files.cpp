/*
 * Checks output paths before work starts and writes the finished contents at the end. The checks
 * look for clashes between outputs and probe the folders by making a file there. On POSIX,
 * WriteOutputs goes in stages: it plans each file, writes temporary copies of the regular ones,
 * writes the special files through, and only then renames the copies into place. The Plan list
 * carries the state between the stages, and a copy's name stays in it for as long as that copy may
 * need removing.
 */
#include "base/output_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#endif

#include "base/fd_io.h"
#include "base/platform.h"
#ifndef _WIN32
#include "base/unique_fd.h"
#endif

namespace sim {

namespace fs = std::filesystem;

namespace {

// The file a path names, spelt one way: "o", "./o" and "DIR/o" from DIR
// alike, also while the file does not exist yet (an empty path when the
// path cannot be resolved).
fs::path OneSpelling(const std::string& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return ec ? fs::path() : fs::weakly_canonical(absolute, ec);
}

}  // namespace

bool CheckDistinctOutputs(const std::vector<std::string>& paths, std::string* error) {
    for (size_t i = 0; i < paths.size(); ++i) {
        if (paths[i].empty()) continue;
        for (size_t j = i + 1; j < paths.size(); ++j) {
            if (paths[j].empty()) continue;
            bool same = paths[i] == paths[j];
            // "-" stands for stdout, so it is not compared as if it were a file of that name.
            if (!same && paths[i] != "-" && paths[j] != "-") {
                std::error_code e1;
                // equivalent recognises two names of one existing file, hard links included, but
                // reports an error when neither exists yet. The comparison of spellings then still
                // matches "o" with "./o".
                same = fs::equivalent(paths[i], paths[j], e1) ||
                       OneSpelling(paths[i]) == OneSpelling(paths[j]);
            }
            if (same) {
                *error = paths[j] == "-" ? "stdout ('-') is asked for two outputs"
                                         : paths[j] + ": the same file is asked for two outputs (" +
                                               paths[i] + " and " + paths[j] + ")";
                return false;
            }
        }
    }
    return true;
}

namespace {

// The folder a path's file lives in ("." for a bare name).
fs::path FolderOf(const fs::path& path) {
    // The parent of "out.json" is an empty path, which could not be looked up; "." names the same
    // folder.
    const fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// "" when `folder` is an existing directory we may create files in, else
// why not.
std::string FolderProblem(const fs::path& folder) {
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (!fs::exists(st)) return "the folder " + folder.string() + " does not exist";
    if (!fs::is_directory(st)) return folder.string() + " is not a folder";
#ifndef _WIN32
    // A file made there and removed at once: the one test that also holds
    // for root, a read-only mount and a virtual file system.
    std::string probe = (folder / ".lander-sim-XXXXXX").string();
    // mkstemp replaces the six X's inside the string itself, so afterwards probe holds the real
    // name that unlink needs.
    const UniqueFd fd(mkstemp(&probe[0]));
    if (!fd.Valid())
        return "cannot write into the folder " + folder.string() + " (" + std::strerror(errno) +
               ")";
    unlink(probe.c_str());
#endif
    return "";
}

bool CheckOutputPath(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::path target = path;
    // The link is followed first because the temporary file is made beside the real file: for /a/o
    // pointing to /b/o it is /b that must be writable, not /a.
    if (fs::is_symlink(fs::symlink_status(target, ec))) {
        const fs::path resolved = fs::canonical(target, ec);
        if (ec) {
            *error = path + ": a symlink to nothing writable (" + ec.message() + ")";
            return false;
        }
        target = resolved;
    }
    const fs::file_status st = fs::status(target, ec);
    if (fs::is_directory(st)) {
        *error = path + ": is a directory";
        return false;
    }
    if (fs::exists(st) && !fs::is_regular_file(st)) {
#ifndef _WIN32
        // A FIFO or a device is written through as it is.
        if (access(target.c_str(), W_OK) != 0) {
            *error = path + ": cannot write: " + std::strerror(errno);
            return false;
        }
#endif
        // A special file needs no folder check, since it is opened in place and no temporary file
        // is made beside it.
        return true;
    }
    const std::string problem = FolderProblem(FolderOf(target));
    if (!problem.empty()) {
        *error = path + ": " + problem;
        return false;
    }
    return true;
}

}  // namespace

bool CheckOutputPaths(const std::vector<std::string>& paths, std::string* error) {
    for (const std::string& path : paths)
        if (!path.empty() && path != "-" && !CheckOutputPath(path, error)) return false;
    return true;
}

bool CheckOutputFolder(const std::string& dir, std::string* error) {
    std::error_code ec;
    const fs::file_status st = fs::status(dir, ec);
    std::string problem;
    if (fs::exists(st)) {
        problem = FolderProblem(dir);
    } else {
        fs::path normal = fs::path(dir).lexically_normal();
        // A trailing slash leaves the last component empty, and the parent of "out/" is "out"
        // itself, the folder that does not exist yet. Dropping the slash first makes FolderOf
        // return ".", the place where "out" would be made.
        if (!normal.has_filename()) normal = normal.parent_path();  // "out/" is "out"
        problem = FolderProblem(FolderOf(normal));
    }
    if (!problem.empty()) *error = dir + ": " + problem;
    return problem.empty();
}

#ifdef _WIN32

bool WriteOutputs(const std::vector<OutputFile>& files, std::string* error) {
    for (const OutputFile& f : files)
        if (!WriteFileAtomically(f.path, f.contents, error)) return false;
    return true;
}

#else

namespace {

// How each output is to be written, decided before anything is.
struct Plan {
    // Points into the caller's vector, which has to outlive the plan.
    const OutputFile* file;
    std::string target;  // the file itself, symlinks followed
    bool special = false;
    mode_t mode = 0666;  // of the file it replaces, else the default under umask
    bool keepMode = false;
    // Non-empty only while a temporary file exists that a failure would have to remove.
    std::string temp;
};

// Only looks and records; it creates and changes no file. A target that does not exist is accepted
// and keeps the defaults of Plan, that is, a regular file with no mode to preserve.
bool Prepare(const OutputFile& f, Plan* plan, std::string* error) {
    plan->file = &f;
    plan->target = f.path;
    struct stat st;
    if (lstat(f.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (!realpath(f.path.c_str(), resolved)) {
            *error = f.path + ": a symlink to nothing writable (" + std::strerror(errno) + ")";
            return false;
        }
        plan->target = resolved;
    }
    if (stat(plan->target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            *error = f.path + ": is a directory";
            return false;
        }
        plan->special = !S_ISREG(st.st_mode);
        // Drops the file type and keeps the permission, setuid, setgid and sticky bits: 0100644
        // becomes 0644.
        plan->mode = st.st_mode & 07777;
        plan->keepMode = true;
    } else if (errno != ENOENT) {
        *error = f.path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    return true;
}

// A complete copy beside the target, to be renamed over it.
bool WriteTemp(Plan* plan, std::string* error) {
    // The copy must lie in the target's own folder, because rename cannot move a file from one
    // file system to another.
    std::string name = plan->target + ".XXXXXX";
    UniqueFd fd(mkstemp(&name[0]));
    if (!fd.Valid()) {
        *error = plan->file->path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    // Recorded before the first byte is written, so that removeTemps also finds a copy whose
    // writing failed.
    plan->temp = name;
    bool ok = WriteAll(fd.Get(), plan->file->contents);
    if (ok && plan->keepMode) ok = fchmod(fd.Get(), plan->mode) == 0;
    if (ok && !plan->keepMode) {
        // umask can only be read by setting it, so it is set to 0 and put back at once. mkstemp
        // creates files as 0600; with a umask of 022 a new output gets 0666 & ~022 = 0644, as an
        // ordinary create would give.
        const mode_t mask = umask(0);
        umask(mask);
        ok = fchmod(fd.Get(), 0666 & ~mask) == 0;
    }
    // Kept because closing the descriptor may overwrite errno before the message is built.
    const int saved = errno;
    if (!fd.Close()) ok = false;
    if (!ok) *error = plan->file->path + ": cannot write: " + std::strerror(saved ? saved : errno);
    return ok;
}

// A FIFO, a device: opened as it is, without creating or truncating.
bool WriteThrough(const Plan& plan, std::string* error) {
    // O_NOCTTY keeps a terminal given as output from becoming the controlling terminal of this
    // process.
    UniqueFd fd(open(plan.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        *error = plan.file->path + ": cannot write: " + std::strerror(errno);
        return false;
    }
    const bool ok = WriteAll(fd.Get(), plan.file->contents);
    const int saved = errno;
    fd.Reset();
    if (!ok) *error = plan.file->path + ": cannot write: " + std::strerror(saved);
    return ok;
}

}  // namespace

bool WriteOutputs(const std::vector<OutputFile>& files, std::string* error) {
    std::vector<Plan> plans(files.size());
    // Every target is examined before the first temporary file is made, so a refusal here needs no
    // cleaning up.
    for (size_t i = 0; i < files.size(); ++i)
        if (!Prepare(files[i], &plans[i], error)) return false;
    auto removeTemps = [&plans]() {
        for (Plan& p : plans)
            if (!p.temp.empty()) unlink(p.temp.c_str()), p.temp.clear();
    };
    for (Plan& p : plans) {
        if (p.special) continue;
        if (!WriteTemp(&p, error)) {
            removeTemps();
            return false;
        }
    }
    // Bytes sent to a FIFO or device cannot be taken back, so this waits until all temporary
    // copies are complete. It still comes before the first rename, so a failure here leaves the
    // regular targets as they were.
    for (const Plan& p : plans) {
        if (!p.special) continue;
        if (!WriteThrough(p, error)) {
            removeTemps();
            return false;
        }
    }
    for (Plan& p : plans) {
        if (p.special) continue;
        if (rename(p.temp.c_str(), p.target.c_str()) != 0) {
            *error = p.file->path + ": cannot write: " + std::strerror(errno);
            removeTemps();
            return false;
        }
        // The copy now bears the target's name; clearing the old one keeps removeTemps from trying
        // to unlink it if a later rename fails.
        p.temp.clear();
    }
    return true;
}

#endif

}  // namespace sim
