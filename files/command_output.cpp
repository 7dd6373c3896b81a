#include "files/command_output.h"

#include <stdexcept>
#include <utility>

#include "store/input_text.h"
#include "store/open_output.h"
#include "store/partial_csv.h"

namespace orlimar {

namespace {

// Every command names its CSV so.
const std::string kCsvOption = "--out";

}  // namespace

void RefuseSameFile(const std::string& first, const std::string& second,
                    const std::string& message) {
    const auto given = [](const std::string& path) { return !path.empty() && path != "-"; };
    if (given(first) && given(second) && SameFile(first, second)) {
        throw UsageError(message);
    }
}

void CheckOutputsAreNotInputs(const std::vector<NamedFile>& outputs,
                              const std::vector<NamedFile>& inputs) {
    for (const NamedFile& output : outputs) {
        for (const NamedFile& input : inputs) {
            RefuseSameFile(output.path, input.path,
                           output.what + ": '" + output.path + "' is " + input.what +
                               ", which this command reads");
        }
    }
}

NamedFile SidecarOf(const std::string& option, const std::string& csv) {
    return {option + "'s sidecar", IsPlainFilePath(csv) ? SidecarPath(csv) : ""};
}

void CommandOutput::File::Write(std::string_view bytes) {
    if (deferred_) {
        file_ = OpenOutput(option_, path_);
        deferred_ = false;
    }
    file_->Write(bytes);
}

CommandOutput::CommandOutput(const std::string& kind, const std::vector<std::string>& commandLine,
                             std::string csv)
    : csvPath_(std::move(csv)),
      toFile_(IsPlainFilePath(csvPath_)),
      record_(SidecarHead(kind, commandLine)) {}

CommandOutput::~CommandOutput() {
    if (partial_ && !ended_) {
        partial_->Abandon();
    }
}

void CommandOutput::RefuseInputs(const std::vector<NamedFile>& inputs,
                                 const std::vector<NamedFile>& others) const {
    std::vector<NamedFile> outputs{{kCsvOption, csvPath_}, SidecarOf(kCsvOption, csvPath_)};
    if (toFile_) {
        // A resumable CSV writes these beside it and removes them at the end; a command that
        // does not resume leaves them alone, but an input of their name is refused all the same.
        outputs.push_back({kCsvOption + "'s partial file", PartialCsv::PartialPath(csvPath_)});
        outputs.push_back({kCsvOption + "'s checkpoint", PartialCsv::IdentityPath(csvPath_)});
    }
    outputs.insert(outputs.end(), others.begin(), others.end());
    CheckOutputsAreNotInputs(outputs, inputs);
}

CommandOutput::File* CommandOutput::AddFile(const std::string& option, const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    // Whatever is put in place must differ from everything else put in place: one would replace
    // the other, and the loss would go unseen.
    std::vector<NamedFile> taken{
        {"the " + kCsvOption + " file", csvPath_},
        {"the " + kCsvOption + " file's sidecar", SidecarOf(kCsvOption, csvPath_).path}};
    if (toFile_) {
        taken.push_back(
            {"the " + kCsvOption + " file's partial file", PartialCsv::PartialPath(csvPath_)});
        taken.push_back(
            {"the " + kCsvOption + " file's checkpoint", PartialCsv::IdentityPath(csvPath_)});
    }
    for (const auto& file : files_) {
        taken.push_back({"the " + file->option_ + " file", file->path_});
    }
    for (const NamedFile& other : taken) {
        RefuseSameFile(path, other.path, option + ": '" + path + "' is also " + other.what);
    }
    files_.push_back(std::unique_ptr<File>(new File(option, path)));
    return files_.back().get();
}

void CommandOutput::Open() {
    try {
        if (!csvPath_.empty()) {
            csv_ = OpenOutput(kCsvOption, csvPath_);
            sidecar_ = std::make_unique<Sidecar>(csvPath_);
            if (*sidecar_) {
                digest_ = std::make_unique<DigestingStream>(csv_->Stream());
            }
        }
        for (const std::unique_ptr<File>& file : files_) {
            file->file_ = OpenOutput(file->option_, file->path_);
        }
    } catch (...) {
        // What opened before the refusal goes now, not when the command's output does.
        digest_.reset();
        csv_.reset();
        sidecar_.reset();
        for (const std::unique_ptr<File>& file : files_) {
            file->file_.reset();
        }
        throw;
    }
}

void CommandOutput::OpenResumable(const Resumable& resumable) {
    if (!toFile_) {
        throw std::logic_error("CommandOutput: a resumable CSV needs a plain file");
    }
    // Opened only at the end, so that a killed command leaves nothing but its partial files; each
    // is checked now, as the final renames would see it.
    Sidecar::Check(csvPath_);
    OpenOutput(kCsvOption, csvPath_)->Discard();
    for (const std::unique_ptr<File>& file : files_) {
        OpenOutput(file->option_, file->path_)->Discard();
        file->deferred_ = true;
    }
    record_["header"] = resumable.header;
    Json identity;
    identity["version"] = record_["version"];
    identity["maths"] = record_["maths"];  // rows made with other maths may differ in their bits
    identity["started"] = record_["started"];
    for (const std::string& key : resumable.identity) {
        identity[key] = record_.at(key);
    }
    try {
        partial_ =
            std::make_unique<PartialCsv>(csvPath_, resumable.work, identity, resumable.header,
                                         resumable.rows, resumable.resume, resumable.check);
    } catch (const UsageError&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw UsageError(kCsvOption + ": " + error.what());
    }
}

std::ostream& CommandOutput::Csv() {
    if (partial_) {
        return partial_->Stream();
    }
    if (digest_) {
        return digest_->Stream();
    }
    if (csv_) {
        return csv_->Stream();
    }
    throw std::logic_error("CommandOutput: no CSV is open");
}

std::uint64_t CommandOutput::KeptRows() const {
    return partial_ ? partial_->KeptRows() : 0;
}

std::uint64_t CommandOutput::RedoneRows() const {
    return partial_ ? partial_->RedoneRows() : 0;
}

std::string CommandOutput::ResumeNote(const std::string& kept) const {
    if (KeptRows() == 0 && RedoneRows() == 0) {
        return "";
    }
    std::string note = "resuming: " + kept + " kept from '" + PartialPath(csvPath_) + "'";
    if (RedoneRows() > 0) {
        note += "; " + std::to_string(RedoneRows()) +
                " lines after its last checkpoint cut off and made again";
    }
    return note;
}

void CommandOutput::Suspend() {
    if (partial_) {
        partial_->Suspend();
    }
    ended_ = true;
}

std::string CommandOutput::StoppedNote() const {
    if (!partial_) {
        return "stopped";
    }
    return "stopped; the rows done are kept in '" + PartialPath(csvPath_) +
           "' (continue with --resume)";
}

void CommandOutput::Commit() {
    std::vector<OutputFile*> files;
    for (const std::unique_ptr<File>& file : files_) {
        files.push_back(file->file_.get());
    }
    if (partial_) {
        // The sidecar, filled from the rows on disk (kept ones included), takes its name before
        // the CSV does. A stop between the two leaves FILE.json beside a complete FILE.partial,
        // which the same command with --resume puts in place without running anything again.
        record_["started"] = partial_->Identity().value("started", record_["started"]);
        sidecar_ = std::make_unique<Sidecar>(csvPath_);
        sidecar_->Fill(std::move(record_), partial_->Digest());
        files.push_back(sidecar_->File());
        CommitTogether(files);
        partial_->Finish();
        ended_ = true;
        return;
    }
    if (digest_) {
        sidecar_->Fill(std::move(record_), digest_->Digest());
        files.push_back(sidecar_->File());
    }
    // The CSV last, as a resumable one: where it is, its sidecar and pictures are too.
    files.push_back(csv_.get());
    CommitTogether(files);
}

std::string CommandOutput::PartialPath(const std::string& csv) {
    return PartialCsv::PartialPath(csv);
}

std::string CommandOutput::IdentityPath(const std::string& csv) {
    return PartialCsv::IdentityPath(csv);
}

}  // namespace orlimar
