#ifndef PELMATIC_CLI_OFFICEOPTION_H
#define PELMATIC_CLI_OFFICEOPTION_H

#include "office/SystemOffice.h"

#include <ostream>
#include <string>
#include <string_view>

namespace pelmatic::cli {

/// The option entry of --office, for the option tables of export and protocol.
#define PELMATIC_OFFICE_OPTION_SPEC {"--office", true}

/// Reads the value of --office into `out`; returns the usage error, empty when it is valid.
std::string ParseOfficeOption(std::string_view value, office::OfficeBackend& out);

/// Says on `err` which servers serve the job when the system's were asked for.
void ReportOfficeBackend(office::OfficeBackend wanted, office::OfficeBackend used, std::ostream& err);

} // namespace pelmatic::cli

#endif
