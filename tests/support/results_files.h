#pragma once
// Results as orlimar-sim writes them -- a sweep's, a scan's or a run's CSV beside its sidecar --
// made in process, for the tests that open them.

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>

#include "files/csv_format.h"
#include "files/settings_json.h"
#include "files/sidecar.h"
#include "store/json.h"
#include "store/open_output.h"
#include "store/sha256.h"

namespace orlimar::testing {

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    return text.str();
}

// The sweep's CSV at `path` and its sidecar; returns the CSV.
inline std::string WriteSweepFiles(const SweepSettings& settings, const std::string& path) {
    std::ostringstream csv;
    const std::atomic<bool> stop{false};
    WriteSweepCsv(settings, csv, stop, {});
    Json record = SidecarHead("sweep", {"orlimar-sim", "sweep"});
    record["sweep"] = DescribeSweep(settings);
    record["shard"] = DescribeShard(settings.shard);
    record["header"] = SweepHeader(settings.design.has_value());
    record["csv_sha256"] = Sha256Hex(csv.str());
    WriteText(path, csv.str());
    WriteText(SidecarPath(path), record.dump(2));
    return csv.str();
}

// The scan's CSV at `path` and its sidecar; returns the CSV.
inline std::string WriteScanFiles(const ScanSettings& settings, const std::string& path) {
    std::ostringstream csv;
    const std::atomic<bool> stop{false};
    WriteScanCsv(settings, csv, stop, {});
    Json record = SidecarHead("scan", {"orlimar-sim", "scan"});
    record["scan"] = DescribeScan(settings);
    record["refine"] = Json();
    record["header"] = ScanHeader();
    record["csv_sha256"] = Sha256Hex(csv.str());
    WriteText(path, csv.str());
    WriteText(SidecarPath(path), record.dump(2));
    return csv.str();
}

// The run's CSV at `path` and its sidecar; returns the CSV.
inline std::string WriteRunFiles(const RunSettings& settings, const std::string& path) {
    std::ostringstream csv;
    RunCsv rows(csv, settings.detail);
    const std::atomic<bool> stop{false};
    const RunOutcome outcome = RunSimulation(settings, rows, stop);
    Json record = SidecarHead("run", {"orlimar-sim", "run"});
    record["run"] = DescribeRun(settings);
    record["fault"] = outcome.steps.fault ? Json{{"step", outcome.steps.fault->step},
                                                 {"message", outcome.steps.fault->message}}
                                          : Json();
    record["settled"] = Json();
    record["csv_sha256"] = Sha256Hex(csv.str());
    WriteText(path, csv.str());
    WriteText(SidecarPath(path), record.dump(2));
    return csv.str();
}

// Gives the file new text and its sidecar the new checksum, as if it had been written so.
inline void RewriteResults(const std::string& path, const std::string& text) {
    WriteText(path, text);
    Json record = ReadSidecar(path);
    record["csv_sha256"] = Sha256Hex(text);
    WriteText(SidecarPath(path), record.dump(2));
}

}  // namespace orlimar::testing
