#pragma once
// What a command writes: its CSV, the sidecar that records it, and the files made beside it (a
// chart, a movie, a table of boundaries), all put in place together or not at all. Every command
// that writes a CSV goes through this one type, so that the order that keeps the promise below is
// written once:
//
//     CommandOutput output("run", commandLine, args.out.empty() ? "-" : args.out);
//     output.RefuseInputs({{"the --init file", initPath}}, {{"--chart", args.chart}});
//     ... read the inputs, check the options ...
//     const StopSignals signals;                         // before any file exists
//     CommandOutput::File* chart = output.AddFile("--chart", args.chart);  // null for ""
//     output.Open();                      // or OpenResumable({.work = "sweep", ...})
//     ... write rows to output.Csv() ...
//     if (interrupted) return InterruptedStatus;         // nothing appears
//     chart->Write(png);
//     output.Record()["run"] = ...;                      // the command's own fields
//     output.Commit();
//
// The contract:
// - The CSV goes to a file, to standard output ("-"), to a device or pipe, or nowhere (""). Only
//   a plain file gets a sidecar, FILE.json: the record that the constructor starts (program,
//   version, kind, command line, host, start time), the fields the command adds in order, and at
//   Commit() the finish time and the CSV's row count and SHA-256.
// - Open() opens the CSV, its sidecar and the added files, in that order, before any work: a name
//   that cannot be written is refused up front (UsageError naming the option), and a refusal
//   leaves nothing behind.
// - OpenResumable() writes the rows into FILE.partial instead (see store/partial_csv.h), which a
//   stop, a kill or a crash leaves to be continued with --resume. The CSV, its sidecar and the
//   added files are only checked then; the files are opened when written and the sidecar at
//   Commit(), so that a killed command leaves nothing but its partial files.
// - Commit() finishes every file (written, synced, closed) before any is renamed into place, and
//   puts the CSV in place last: its sidecar and the files beside it are there before it is. A
//   failure leaves every target as it was (a resumable CSV keeps its rows in FILE.partial).
// - Until Commit() succeeds -- an error, an interruption, an early return -- the destructor
//   removes every temporary file; FILE.partial stays, as a stopped sweep is to be resumed. Only
//   when the command ends with neither Commit() nor Suspend() (an error) and no row was written
//   into a FILE.partial it started do the partial files go too: nothing is left to resume.
//
// Not thread-safe: one command, one CommandOutput.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "files/sidecar.h"
#include "store/json.h"
#include "store/output_file.h"
#include "store/sha256.h"

namespace orlimar {

class PartialCsv;

// A file a command writes or reads, and how a message names it ("--out", "the --init file").
struct NamedFile {
    std::string what;
    std::string path;
};

// Refuses an output that is one of the files the command reads, by any name (a link, a hard link,
// the same path): putting it in place would replace what was read. Outputs and inputs that are
// empty or "-" (standard output or input) are passed over. Throws UsageError.
void CheckOutputsAreNotInputs(const std::vector<NamedFile>& outputs,
                              const std::vector<NamedFile>& inputs);

// Refuses (UsageError with `message`) two files that are one by any name (a link, a hard link, the
// same path); a path that is empty or "-" is passed over. Every rule that two of a command's files
// must differ -- an output and an input, two outputs -- is kept here, in the seam.
void RefuseSameFile(const std::string& first, const std::string& second,
                    const std::string& message);

// The sidecar a CSV written to `csv` gets (none for standard output), named after `option`.
NamedFile SidecarOf(const std::string& option, const std::string& csv);

class CommandOutput {
  public:
    // A file put in place with the CSV: a picture, a table beside it.
    class File {
      public:
        // Throws OutputFileError when the bytes cannot be written; UsageError naming the option
        // when a file opened only now (beside a resumable CSV) cannot be.
        void Write(std::string_view bytes);

        const std::string& Path() const { return path_; }

      private:
        friend class CommandOutput;
        File(std::string option, std::string path)
            : option_(std::move(option)), path_(std::move(path)) {}

        std::string option_;
        std::string path_;
        std::unique_ptr<OutputFile> file_;
        bool deferred_ = false;  // opened when written
    };

    // What a row kept from FILE.partial is checked against: the problem with row `index` (0 is
    // the first after the header), or "".
    using RowCheck = std::function<std::string(std::uint64_t index, std::string_view line)>;

    // How the rows of a resumable CSV are told to belong to this command's work.
    struct Resumable {
        // What messages call the work: "holds rows of an interrupted sweep".
        std::string work;
        // The record's fields, besides the version and the start time, that say which work the
        // rows are of ("sweep", "shard"): a partial file whose identity differs in any of them,
        // or in the header, is refused. They must be in Record() already.
        std::vector<std::string> identity;
        // The first line; it goes into the record as "header".
        std::string header;
        // The rows the work makes: a partial file holding more is refused.
        std::uint64_t rows = 0;
        // Continue the rows found in FILE.partial; without it they are refused.
        bool resume = false;
        RowCheck check;
    };

    // `csv` is where the CSV goes: a file name, "-" for standard output, "" for none. `kind` and
    // `commandLine` start the sidecar's record.
    CommandOutput(const std::string& kind, const std::vector<std::string>& commandLine,
                  std::string csv);
    ~CommandOutput();

    CommandOutput(const CommandOutput&) = delete;
    CommandOutput& operator=(const CommandOutput&) = delete;

    // Refuses (UsageError) an output -- the CSV, its sidecar or one of `others`, the files the
    // command will add -- that is one of `inputs`. Call it before reading any input.
    void RefuseInputs(const std::vector<NamedFile>& inputs,
                      const std::vector<NamedFile>& others = {}) const;

    // Whether the CSV goes to a plain file, and so gets a sidecar and may be resumable.
    bool ToFile() const { return toFile_; }

    // The sidecar's record, to which the command adds its fields (written only when ToFile()).
    Json& Record() { return record_; }

    // Adds a file to be put in place with the CSV, opened by Open() or OpenResumable(); null when
    // `path` is empty (not asked for). `option` names it in messages. Refuses (UsageError) a file
    // that is, by any name, the CSV, its sidecar, partial file or checkpoint, or a file added
    // before it.
    File* AddFile(const std::string& option, const std::string& path);

    // Opens the CSV (unless there is none), its sidecar and the added files.
    void Open();

    // Checks the CSV, its sidecar and the added files, then starts FILE.partial or, with
    // `resumable.resume`, continues the one there. Needs ToFile(). Throws UsageError naming
    // --out or --resume when the partial file is refused or cannot be made.
    void OpenResumable(const Resumable& resumable);

    // Where the rows go: a file's, standard output's or FILE.partial's stream, digested on the
    // way when there is a sidecar. Flush after each row of a resumable CSV.
    std::ostream& Csv();

    // Of a resumable CSV: the rows kept from FILE.partial, and the lines after its last
    // checkpoint that were cut off to be made again.
    std::uint64_t KeptRows() const;
    std::uint64_t RedoneRows() const;

    // What a resume did, for the command to say: "resuming: <kept> kept from 'FILE.partial'"
    // with the lines made again; "" when nothing was found to resume.
    std::string ResumeNote(const std::string& kept) const;

    // Puts the rows written so far on disk with a checkpoint, for a stop that is to be resumed.
    // Throws std::runtime_error when a write failed.
    void Suspend();

    // What a stopped command says: of a resumable CSV, where its rows are kept and how to go on;
    // otherwise "stopped".
    std::string StoppedNote() const;

    // Puts everything in place (see the contract above). Throws OutputFileError, or UsageError
    // when a sidecar opened only now cannot be.
    void Commit();

    // FILE.partial and FILE.partial.json, where a resumable CSV at `csv` is made.
    static std::string PartialPath(const std::string& csv);
    static std::string IdentityPath(const std::string& csv);

  private:
    std::string csvPath_;
    bool toFile_;
    Json record_;
    std::vector<std::unique_ptr<File>> files_;
    std::unique_ptr<OutputFile> csv_;
    std::unique_ptr<Sidecar> sidecar_;
    std::unique_ptr<DigestingStream> digest_;
    std::unique_ptr<PartialCsv> partial_;
    bool ended_ = false;  // Commit() or Suspend() was reached
};

}  // namespace orlimar
