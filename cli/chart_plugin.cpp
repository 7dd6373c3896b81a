/*
 * Loads the chart exporter at run time and calls its one C function to turn population snapshots
 * into the bytes of an image. The constructor tries a list of places and either ends with a usable
 * function pointer or throws, so Render needs no check of its own. Render returns the bytes and
 * writes no file; the file name serves only to choose the format.
 */
#include "chart_plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#ifndef ORLIMAR_PLUGIN_DIR
#define ORLIMAR_PLUGIN_DIR "/usr/local/lib/orlimar"
#endif
#ifndef ORLIMAR_PLUGIN_SUBDIR
#define ORLIMAR_PLUGIN_SUBDIR "lib/orlimar"
#endif

namespace orlimar::cli {

namespace {

// Places are listed in order of preference. A program at /opt/x/bin/orlimar-sim looks in
// /opt/x/bin, then by default in /opt/x/lib/orlimar, then in the compiled-in directory, which is
// the only one left if the link cannot be read.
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

std::string LowerExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

}  // namespace

ChartPlugin::ChartPlugin() {
    std::string tried;
    for (const std::string& candidate : PluginCandidates()) {
        // RTLD_NOW makes unresolved symbols fail here, where the next candidate can still be
        // tried, not in the middle of drawing.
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
    render_ = reinterpret_cast<OrlimarRenderChartFn*>(::dlsym(handle_, ChartRenderSymbol));
    // A constructor that throws gets no destructor call, so the handle is released here.
    if (render_ == nullptr) {
        ::dlclose(handle_);
        throw UsageError(std::string("--chart: the chart exporter lacks ") + ChartRenderSymbol);
    }
}

// The plugin stays loaded: Qt registers exit handlers that must still find their code.
ChartPlugin::~ChartPlugin() = default;

std::string ChartPlugin::Render(const std::vector<Shares>& snapshots,
                                const std::string& path) const {
    std::string bytes;
    // Appends because the image may arrive in several pieces. Without captures the lambda converts
    // to the plain function pointer the plugin expects, and the string travels as context.
    const auto sink = [](void* context, const char* data, std::size_t size) {
        static_cast<std::string*>(context)->append(data, size);
    };
    // Zeroed so that an empty first byte means the plugin left no message.
    char error[1024] = {};
    // The plugin reads the snapshots as one run of doubles, so Shares must hold nothing else.
    // front() of an empty vector is undefined, hence the null pointer with a count of 0.
    const double* data = snapshots.empty() ? nullptr : snapshots.front().data();
    const int svg = LowerExtension(path) == ".svg" ? 1 : 0;
    if (render_(data, snapshots.size(), svg, sink, &bytes, error, sizeof error) != 0) {
        throw std::runtime_error(error[0] != '\0' ? error : "the chart could not be drawn");
    }
    return bytes;
}

bool IsChartFileName(const std::string& path) {
    const std::string extension = LowerExtension(path);
    return extension == ".png" || extension == ".svg";
}

}  // namespace orlimar::cli
