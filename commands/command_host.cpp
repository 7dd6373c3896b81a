/*
 * Words the note that lets a user repeat a random seed.
 */
#include "commands/command_host.h"

namespace orlimar {

std::string SeedNote(std::uint64_t seed) {
    const std::string number = std::to_string(seed);
    return "seed " + number + " (repeat with --seed " + number + ")";
}

}  // namespace orlimar
