/*
 * Loads the chart exporter as a shared library at run time and calls its C entry points to turn
 * chart data into encoded bytes. The constructor finds the library and resolves every entry point
 * or throws, so the render methods call their pointers without testing them. Each render method
 * wraps one entry point in a lambda for Collect, which chooses the format, gathers the output and
 * turns a failure code into an exception.
 */
#include "commands/chart_plugin.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>

#ifndef ORLIMAR_PLUGIN_DIR
// An absolute folder, used as it stands when the build defines no other.
#define ORLIMAR_PLUGIN_DIR "/usr/local/lib/orlimar"
#endif
#ifndef ORLIMAR_PLUGIN_SUBDIR
// Must stay relative: joining an absolute path with std::filesystem's / would drop the
// executable's folder in front of it.
#define ORLIMAR_PLUGIN_SUBDIR "lib/orlimar"
#endif

namespace orlimar {

namespace {

std::vector<std::string> PluginCandidates() {
    std::vector<std::string> candidates;
    std::error_code error;
    // With an error_code a failed read does not throw; it leaves the configured folder as the only
    // candidate.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        // For /opt/x/bin/orlimar-sim this looks in /opt/x/bin, and the next candidate, with the
        // default subfolder, in /opt/x/lib/orlimar.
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
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold. "Plot.SVG" gives ".svg", a name without an extension gives "".
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// Calls one of the plugin's entry points with the format `path` asks for and gathers the bytes
// it hands over; throws std::runtime_error when it reports a failure.
template <class Call>
std::string Collect(const char* what, Call call, const std::string& path) {
    std::string bytes;
    // Captures nothing, so that it converts to the plain function pointer the C interface takes;
    // the string travels through `context` instead. It may be called repeatedly, each call
    // appending.
    const auto sink = [](void* context, const char* data, std::size_t size) {
        static_cast<std::string*>(context)->append(data, size);
    };
    // Zeroed, so that a failure without a message leaves an empty string and the general wording
    // below is used.
    char error[1024] = {};
    // Any extension but .svg, even none, asks for the other format; names are checked beforehand
    // by CheckChartFileName.
    const int svg = LowerExtension(path) == ".svg" ? 1 : 0;
    if (call(svg, sink, &bytes, error, sizeof error) != 0) {
        throw std::runtime_error(
            error[0] != '\0' ? error : std::string("the ") + what + " could not be drawn");
    }
    return bytes;
}

}  // namespace

ChartPlugin::ChartPlugin(const std::string& asker) {
    std::string tried;
    for (const std::string& candidate : PluginCandidates()) {
        // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the
        // load and not a later call. RTLD_LOCAL keeps its symbols from libraries loaded
        // afterwards.
        handle_ = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_ != nullptr) {
            break;
        }
        // Read straight after the failure, since dlerror reports only the latest error and clears
        // it. Each reason is kept, so the final message covers every place tried.
        const char* why = ::dlerror();
        tried += tried.empty() ? "" : "; ";
        tried += why != nullptr ? why : candidate;
    }
    if (handle_ == nullptr) {
        throw UsageError(asker + ": the chart exporter cannot be loaded (" + tried + ")");
    }
    // dlsym gives null for a name the library lacks; all are looked up first and tested together
    // below.
    render_ = reinterpret_cast<OrlimarRenderChartFn*>(::dlsym(handle_, ChartRenderSymbol));
    renderMap_ = reinterpret_cast<OrlimarRenderMapFn*>(::dlsym(handle_, MapRenderSymbol));
    renderSensitivity_ =
        reinterpret_cast<OrlimarRenderSensitivityFn*>(::dlsym(handle_, SensitivityRenderSymbol));
    renderConvergence_ =
        reinterpret_cast<OrlimarRenderConvergenceFn*>(::dlsym(handle_, ConvergenceRenderSymbol));
    renderOrbit_ = reinterpret_cast<OrlimarRenderOrbitFn*>(::dlsym(handle_, OrbitRenderSymbol));
    renderMovie_ = reinterpret_cast<OrlimarRenderMovieFn*>(::dlsym(handle_, MovieRenderSymbol));
    renderBasins_ = reinterpret_cast<OrlimarRenderBasinsFn*>(::dlsym(handle_, BasinsRenderSymbol));
    renderModes_ = reinterpret_cast<OrlimarRenderModesFn*>(::dlsym(handle_, ModesRenderSymbol));
    renderRsa_ = reinterpret_cast<OrlimarRenderRsaFn*>(::dlsym(handle_, RsaRenderSymbol));
    // Names the first missing entry point. All are required, even if the caller wants a single
    // kind of chart, so an exporter lacking any one is refused as a whole.
    const char* lacking = render_ == nullptr              ? ChartRenderSymbol
                          : renderMap_ == nullptr         ? MapRenderSymbol
                          : renderSensitivity_ == nullptr ? SensitivityRenderSymbol
                          : renderConvergence_ == nullptr ? ConvergenceRenderSymbol
                          : renderOrbit_ == nullptr       ? OrbitRenderSymbol
                          : renderMovie_ == nullptr       ? MovieRenderSymbol
                          : renderBasins_ == nullptr      ? BasinsRenderSymbol
                          : renderModes_ == nullptr       ? ModesRenderSymbol
                          : renderRsa_ == nullptr         ? RsaRenderSymbol
                                                          : nullptr;
    // A constructor that throws never reaches its destructor, so the library is closed here.
    if (lacking != nullptr) {
        ::dlclose(handle_);
        throw UsageError(asker + ": the chart exporter lacks " + lacking);
    }
}

// The plugin stays loaded: Qt registers exit handlers that must still find their code.
ChartPlugin::~ChartPlugin() = default;

std::string ChartPlugin::Render(const std::vector<Shares>& snapshots,
                                const std::string& path) const {
    // front() on an empty vector is undefined, hence the null. The exporter gets one pointer and a
    // count and reads the snapshots as one unbroken run of numbers, so Shares must remain a
    // fixed-size array.
    const double* data = snapshots.empty() ? nullptr : snapshots.front().data();
    return Collect(
        "chart",
        [&](int svg, OrlimarChartSinkFn* sink, void* bytes, char* error, std::size_t errorSize) {
            return render_(data, snapshots.size(), svg, sink, bytes, error, errorSize);
        },
        path);
}

// The exporter gets the struct by address; whatever it points to must stay alive until this
// returns. The other methods that take a struct work alike.
std::string ChartPlugin::RenderMap(const OrlimarMap& map, const std::string& path) const {
    return Collect(
        "map",
        [&](int svg, OrlimarChartSinkFn* sink, void* bytes, char* error, std::size_t errorSize) {
            return renderMap_(&map, svg, sink, bytes, error, errorSize);
        },
        path);
}

std::string ChartPlugin::RenderModes(const OrlimarModes& modes, const std::string& path) const {
    return Collect(
        "chart",
        [&](int svg, OrlimarChartSinkFn* sink, void* bytes, char* error, std::size_t errorSize) {
            return renderModes_(&modes, svg, sink, bytes, error, errorSize);
        },
        path);
}

std::string ChartPlugin::RenderSensitivity(const OrlimarSensitivity& chart,
                                           const std::string& path) const {
    return Collect(
        "chart",
        [&](int svg, OrlimarChartSinkFn* sink, void* bytes, char* error, std::size_t errorSize) {
            return renderSensitivity_(&chart, svg, sink, bytes, error, errorSize);
        },
        path);
}

std::string ChartPlugin::RenderConvergence(const OrlimarConvergence& chart,
                                           const std::string& path) const {
    return Collect(
        "chart",
        [&](int svg, OrlimarChartSinkFn* sink, void* bytes, char* error, std::size_t errorSize) {
            return renderConvergence_(&chart, svg, sink, bytes, error, errorSize);
        },
        path);
}

// The name given to Collect appears only in its fallback message: "the basins chart could not be
// drawn".
std::string ChartPlugin::RenderBasins(const OrlimarBasins& basins, const std::string& path) const {
    return Collect(
        "basins chart",
        [&](int svg, OrlimarChartSinkFn* sink, void* bytes, char* error, std::size_t errorSize) {
            return renderBasins_(&basins, svg, sink, bytes, error, errorSize);
        },
        path);
}

std::string ChartPlugin::RenderRsa(const OrlimarRsa& rsa, const std::string& path) const {
    return Collect(
        "rsa chart",
        [&](int svg, OrlimarChartSinkFn* sink, void* bytes, char* error, std::size_t errorSize) {
            return renderRsa_(&rsa, svg, sink, bytes, error, errorSize);
        },
        path);
}

std::string ChartPlugin::RenderOrbit(const OrlimarOrbit& orbit, const std::string& path) const {
    return Collect(
        "orbit diagram",
        [&](int svg, OrlimarChartSinkFn* sink, void* bytes, char* error, std::size_t errorSize) {
            return renderOrbit_(&orbit, svg, sink, bytes, error, errorSize);
        },
        path);
}

std::string ChartPlugin::RenderMovie(const std::vector<RingFrame>& frames,
                                     const std::vector<Shares>& snapshots, const std::string& title,
                                     int fps) const {
    // RingFrame is translated into the interface's own frame struct. std::copy does not check the
    // target's size, so a frame's colors must fit in the array there.
    std::vector<OrlimarMovieFrame> passed(frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        passed[i].step = frames[i].step;
        std::copy(frames[i].colors.begin(), frames[i].colors.end(), passed[i].colors);
    }
    // Points into `passed`, `snapshots` and `title`, all of which outlive the Collect call below.
    const OrlimarMovie movie{
        passed.data(),    passed.size(), snapshots.empty() ? nullptr : snapshots.front().data(),
        snapshots.size(), title.c_str(), fps};
    // A movie has one format, so the svg flag is ignored and the path left empty.
    return Collect(
        "movie",
        [&](int, OrlimarChartSinkFn* sink, void* bytes, char* error, std::size_t errorSize) {
            return renderMovie_(&movie, sink, bytes, error, errorSize);
        },
        "");
}

bool IsMovieFileName(const std::string& path) {
    return LowerExtension(path) == ".gif";
}

bool IsChartFileName(const std::string& path) {
    // Only the last extension counts: "a.svg.txt" is refused, "a.txt.PNG" accepted.
    const std::string extension = LowerExtension(path);
    return extension == ".png" || extension == ".svg";
}

void CheckChartFileName(const std::string& option, const std::string& path) {
    if (!IsChartFileName(path)) {
        throw UsageError(option + ": '" + path + "' must end in .png or .svg");
    }
}

}  // namespace orlimar
