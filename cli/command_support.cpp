/*
 * Carries text between the commands and the terminal: options are bound to strings that a command
 * parses later, messages go to standard error and results to standard output, with errno giving
 * the reason for a failed write. CLI11 keeps a reference to the bound string, so it must outlive
 * the parse; DeclareCommand sees to that by sharing the arguments with the entry.
 */
#include "cli/command_support.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <stdexcept>

#include "model/number_text.h"
#include "runner/settings.h"
#include "store/input_text.h"

namespace orlimar::cli {

std::string PeriodToleranceText() {
    return ShortestRoundTrip(DefaultPeriodTolerance);
}

// `text` must already hold its default, since capture_default_str copies it for the help right
// here.
void AddPeriodToleranceOption(CLI::App& command, std::string& text) {
    AddGivenOption(command, "--period-tol", text,
                   "the visible period: states p steps apart agree to this share of the largest")
        ->capture_default_str();
}

void Report(const std::string& message) {
    std::cerr << "orlimar-sim: " << OneLine(message) << '\n';
}

std::string StandardOutputFailure() {
    return std::string("cannot write '/dev/stdout': ") +
           (errno != 0 ? std::strerror(errno) : "the write failed");
}

void PrintOut(const std::string& text) {
    // Otherwise a value left by an earlier call could be reported as the cause. On a stream that
    // had already failed nothing is written, errno stays 0 and the message ends in "the write
    // failed".
    errno = 0;
    std::cout << text << std::flush;
    if (!std::cout) {
        throw std::runtime_error(StandardOutputFailure());
    }
}

CLI::Option* AddGivenOption(CLI::App& command, const std::string& name, std::string& value,
                            const std::string& description) {
    const CLI::Validator nonEmpty(
        [](const std::string& text) {
            // CLI11 takes an empty result as acceptance and any other text as the error.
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

}  // namespace orlimar::cli
