#pragma once
// Provenance: FILE.json beside every CSV that orlimar-sim writes to a file.
//
// It says what made the CSV -- program version, the full command line, the settings resolved to
// the exact numbers used (see settings_json.h), host and times -- and carries the CSV's SHA-256,
// so that a table can be traced to its command and any of its rows re-run bit for bit.

#include <memory>
#include <string>
#include <vector>

#include "store/json.h"
#include "store/output_file.h"
#include "store/sha256.h"

namespace orlimar {

// The common head of every sidecar: program, version, how the maths were done ("correctly rounded
// (MPFR 4.2.0)"; files made before they were have none), kind ("run", "sweep", "scan"), command
// line, host.
Json SidecarHead(const std::string& kind, const std::vector<std::string>& commandLine);

// The sidecar of a CSV written to a plain file. It is opened with the CSV, before any work, so
// that a name it cannot have (too long once ".json" is added, say) is refused up front; it is
// filled in at the end and put in place with the CSV: a run commits both together; a sweep puts
// the sidecar in place just before its CSV, which a resume can always finish.
class Sidecar {
  public:
    // Nothing to write when `csvPath` is not a plain file (see IsPlainFilePath). Throws UsageError
    // naming --out when the sidecar cannot be written.
    explicit Sidecar(const std::string& csvPath);

    // Refuses up front, like the constructor, what the sidecar would be refused at the end, and
    // leaves nothing behind: for work that may be killed before it ends and resumed.
    static void Check(const std::string& csvPath) { Sidecar(csvPath).Discard(); }

    explicit operator bool() const { return file_ != nullptr; }

    // Adds "finished" and the CSV's row count and SHA-256 to `record` and writes it out. The file
    // still has to be committed, best together with the CSV.
    void Fill(Json record, const FileDigest& csv);

    // Null when there is no sidecar, as CommitTogether expects.
    OutputFile* File() { return file_.get(); }

  private:
    void Discard() {
        if (file_) {
            file_->Discard();
        }
    }

    std::unique_ptr<OutputFile> file_;
};

// The sidecar of `csvPath`; throws UsageError naming it when it is missing or not a sidecar.
Json ReadSidecar(const std::string& csvPath);

}  // namespace orlimar
