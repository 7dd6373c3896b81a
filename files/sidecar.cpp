/*
 * Builds, writes and reads back the JSON record kept beside a CSV. SidecarHead starts the record,
 * the constructor opens the output, and Fill adds the closing fields from the CSV's digest and
 * writes it all out. ReadSidecar accepts only an object whose program field equals the one
 * SidecarHead writes.
 */
#include "files/sidecar.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "model/correct_maths.h"
#include "store/host_facts.h"
#include "store/input_file.h"
#include "store/input_text.h"
#include "store/open_output.h"

namespace orlimar {

Json SidecarHead(const std::string& kind, const std::vector<std::string>& commandLine) {
    Json head;
    head["program"] = "orlimar-sim";
    head["version"] = ProgramVersion();
    // Results are the same bits on every processor only with correctly rounded maths.
    head["maths"] = cr::Description();
    head["kind"] = kind;
    Json command = Json::array();
    for (const std::string& argument : commandLine) {
        command.push_back(JsonText(argument));
    }
    head["command"] = command;
    head["host"] = JsonText(HostName());
    head["started"] = UtcNow();
    return head;
}

Sidecar::Sidecar(const std::string& csvPath) {
    if (IsPlainFilePath(csvPath)) {
        file_ = OpenOutput("--out", SidecarPath(csvPath));
    }
}

// Needs an open file_, so test the sidecar as a bool first; record is taken by value, and the
// caller's object gains none of these fields.
void Sidecar::Fill(Json record, const FileDigest& csv) {
    record["finished"] = UtcNow();
    record["rows"] = csv.RowsAfterHeader();
    record["csv_sha256"] = csv.sha256;
    file_->Stream() << record.dump(2) << '\n';
}

Json ReadSidecar(const std::string& csvPath) {
    const std::string path = SidecarPath(csvPath);
    std::ifstream in;
    std::uint64_t size = 0;
    if (const std::string problem = OpenRegularFile(path, in, &size); !problem.empty()) {
        throw UsageError("'" + csvPath + "' has no sidecar: cannot read '" + path +
                         "': " + problem);
    }
    // A sidecar is a few kilobytes; a design's records make it larger, never this large.
    constexpr std::uint64_t kMaxSidecarBytes = std::uint64_t{64} << 20;
    // Checked before the text is loaded into memory: the limit is 67,108,864 bytes, and a file of
    // exactly that size still passes.
    if (size > kMaxSidecarBytes) {
        throw UsageError("'" + path + "' is " + std::to_string(size) +
                         " bytes, too large for an orlimar-sim sidecar");
    }
    std::ostringstream text;
    text << in.rdbuf();
    Json record;
    try {
        record = ParseJsonLimited(text.str(), path);
    } catch (const UsageError& error) {
        throw UsageError(std::string(error.what()) + ", not an orlimar-sim sidecar");
    }
    // The order matters: at() is reached only for an object known to hold the key.
    if (!record.is_object() || !record.contains("program") ||
        record.at("program") != "orlimar-sim") {
        throw UsageError("'" + path + "' is not an orlimar-sim sidecar");
    }
    return record;
}

}  // namespace orlimar
