#include "command_support.h"

#include <iostream>
#include <stdexcept>

namespace orlimar::cli {

void Report(const std::string& message) {
    std::cerr << "orlimar-sim: " << OneLine(message) << '\n';
}

CLI::Option* AddGivenOption(CLI::App& command, const std::string& name, std::string& value,
                            const std::string& description) {
    const CLI::Validator nonEmpty(
        [](const std::string& text) {
            return text.empty() ? std::string("must not be empty") : "";
        },
        "", "NONEMPTY");
    return command.add_option(name, value, description)->check(nonEmpty);
}

void ParamTexts::AddTo(CLI::App& command, const std::string& what) {
    command.add_option("--k1", k1, "attraction size K1" + what)->capture_default_str();
    command.add_option("--k2", k2, "repulsion size K2" + what)->capture_default_str();
    command.add_option("--alpha", alpha, "attraction fall-off alpha" + what)->capture_default_str();
    command.add_option("--beta", beta, "repulsion fall-off beta" + what)->capture_default_str();
    command.add_option("--growth", growth, "growth rate" + what)->capture_default_str();
}

std::unique_ptr<OutputFile> OpenOutput(const std::string& option, const std::string& path) {
    try {
        return std::make_unique<OutputFile>(path == "-" ? "/dev/stdout" : path);
    } catch (const OutputFileError& error) {
        throw UsageError(option + ": " + error.what());
    }
}

}  // namespace orlimar::cli
