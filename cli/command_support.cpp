#include "command_support.h"

#include <filesystem>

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

std::string OptionName(const ParamInfo& param) {
    return "--" + std::string(param.Key);
}

ParamTexts::ParamTexts() {
    for (std::size_t i = 0; i < ParamCount; ++i) {
        texts[i] = ParamTable[i].DesignText;
    }
}

void ParamTexts::AddTo(CLI::App& command, const std::string& what) {
    for (std::size_t i = 0; i < ParamCount; ++i) {
        const ParamInfo& param = ParamTable[i];
        command.add_option(OptionName(param), texts[i], std::string(param.Description) + what)
            ->capture_default_str();
    }
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code errorA;
    std::error_code errorB;
    const auto canonicalA = std::filesystem::weakly_canonical(std::filesystem::absolute(a), errorA);
    const auto canonicalB = std::filesystem::weakly_canonical(std::filesystem::absolute(b), errorB);
    return errorA || errorB ? a == b : canonicalA == canonicalB;
}

std::unique_ptr<OutputFile> OpenOutput(const std::string& option, const std::string& path) {
    try {
        return std::make_unique<OutputFile>(path == "-" ? "/dev/stdout" : path);
    } catch (const OutputFileError& error) {
        throw UsageError(option + ": " + error.what());
    }
}

}  // namespace orlimar::cli
