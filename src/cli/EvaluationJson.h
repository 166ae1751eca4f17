#ifndef PELMATIC_CLI_EVALUATIONJSON_H
#define PELMATIC_CLI_EVALUATIONJSON_H

#include "cli/Json.h"
#include "protocol/HarmonicsEvaluation.h"
#include "protocol/VoltageSectionResult.h"

namespace pelmatic::cli {

/// The JSON parts of pelmatic-cli evaluate, a stable interface: the members each method writes (its
/// details beside the common ones) are listed in the command's help.
void WriteHarmonicsJson(JsonWriter& json, const protocol::HarmonicsSectionResult& result);
void WriteVoltageJson(JsonWriter& json, const protocol::VoltageSectionResult& result);

} // namespace pelmatic::cli

#endif
