#pragma once
// The message of the UsageError a call throws, for tests of orlimar-sim's one-line refusals.

#include <string>

#include "store/input_text.h"

namespace orlimar {

// The message of the UsageError `call` throws, or "" when it throws nothing.
template <class Call>
std::string UsageMessage(Call&& call) {
    try {
        call();
    } catch (const UsageError& error) {
        return error.what();
    }
    return "";
}

}  // namespace orlimar
