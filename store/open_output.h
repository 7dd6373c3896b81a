#pragma once
// Output paths as the commands name them: opening one for a whole-or-nothing write, and telling
// whether two spellings name one file.

#include <memory>
#include <string>

#include "store/output_file.h"

namespace orlimar {

// Opens the output file an option names (see output_file.h); "-" is standard output. A path that
// cannot be written or replaced is bad input: throws UsageError naming the option.
std::unique_ptr<OutputFile> OpenOutput(const std::string& option, const std::string& path);

// Whether two paths name one file: the same device and inode when both exist (links, hard links
// and relative spellings alike), otherwise the same path once links are resolved (a dangling
// link and the file it would make).
bool SameFile(const std::string& a, const std::string& b);

// The sidecar of a CSV: the same path with ".json" added.
std::string SidecarPath(const std::string& csvPath);

// Whether `path` names a plain file or nothing yet: what gets a sidecar. Standard output ("" or
// "-"), devices, pipes and symbolic links do not.
bool IsPlainFilePath(const std::string& path);

}  // namespace orlimar
