/*
 * Makes a design from a checked request, drawing a seed if one is needed, and writes it with its
 * recipe when an output is named.
 */
#include "commands/design.h"

#include "files/command_output.h"
#include "files/design_file.h"
#include "files/settings_json.h"
#include "model/uniform_source.h"

namespace orlimar {

DesignCommandResult RunDesign(const DesignCommandRequest& request, CommandHost& host) {
    CheckDesignRequest(request.design);
    CommandOutput output("design", request.commandLine, request.out);
    if (!request.out.empty()) {
        output.Open();
    }
    DesignRequest design = request.design;
    // Tests whether a seed was given, not its value, so 0 is kept. A drawn seed is noted so the
    // design can be repeated.
    if (!design.seed && DesignNeedsSeed(design.method)) {
        design.seed = ClockSeed();
        host.Note(SeedNote(*design.seed));
    }
    DesignCommandResult result;
    result.design = MakeDesign(design);
    if (!request.out.empty()) {
        WriteDesign(result.design, output.Csv());
        output.Record()["design"] = DescribeRecipe(*result.design.recipe, result.design.parameters);
        output.Commit();
    }
    return result;
}

}  // namespace orlimar
