#include "chart_plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#ifndef ORLIMAR_PLUGIN_DIR
#define ORLIMAR_PLUGIN_DIR "/usr/local/lib"
#endif
#ifndef ORLIMAR_PLUGIN_SUBDIR
#define ORLIMAR_PLUGIN_SUBDIR "lib"
#endif

namespace orlimar::cli {

namespace {

std::vector<std::string> PluginCandidates() {
    std::vector<std::string> candidates;
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        candidates.push_back((self.parent_path() / ChartPluginFile).string());
        // An installed tree moved as a whole (cmake --install --prefix elsewhere).
        candidates.push_back(
            (self.parent_path().parent_path() / ORLIMAR_PLUGIN_SUBDIR / ChartPluginFile).string());
    }
    candidates.push_back(std::string(ORLIMAR_PLUGIN_DIR) + "/" + ChartPluginFile);
    return candidates;
}

}  // namespace

ChartPlugin::ChartPlugin() {
    std::string tried;
    for (const std::string& candidate : PluginCandidates()) {
        handle_ = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr) {
            break;
        }
        const char* why = ::dlerror();
        tried += tried.empty() ? "" : "; ";
        tried += why != nullptr ? why : candidate;
    }
    if (handle_ == nullptr) {
        throw UsageError("--chart: the chart exporter cannot be loaded (" + tried + ")");
    }
    export_ = reinterpret_cast<OrlimarExportChartFn*>(::dlsym(handle_, ChartExportSymbol));
    if (export_ == nullptr) {
        ::dlclose(handle_);
        throw UsageError(std::string("--chart: the chart exporter lacks ") + ChartExportSymbol);
    }
}

// The plugin stays loaded: Qt registers exit handlers that must still find their code.
ChartPlugin::~ChartPlugin() = default;

std::string ChartPlugin::Export(const std::vector<Shares>& snapshots,
                                const std::string& path) const {
    char error[1024] = {};
    const double* data = snapshots.empty() ? nullptr : snapshots.front().data();
    if (export_(data, snapshots.size(), path.c_str(), error, sizeof error) != 0) {
        return error[0] != '\0' ? error : "the chart could not be saved";
    }
    return {};
}

bool IsChartFileName(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png" || extension == ".svg";
}

}  // namespace orlimar::cli
