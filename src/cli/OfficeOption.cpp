/*
 * Turns the --office value into a backend and tells the user which one took effect when the
 * system's Office was asked for.
 */
#include "cli/OfficeOption.h"

namespace pelmatic::cli {

std::string ParseOfficeOption(std::string_view value, office::OfficeBackend& out)
{
    if (auto backend = office::ParseOfficeBackend(value)) {
        // When the text is refused, out keeps its earlier value.
        out = *backend;
        return {};
    }
    return "--office: builtin или system, а не \"" + std::string(value) + "\"";
}

void ReportOfficeBackend(office::OfficeBackend wanted, office::OfficeBackend used, std::ostream& err)
{
    if (wanted != office::OfficeBackend::System)
        return;
    if (used == office::OfficeBackend::System)
        err << "Office: Microsoft Excel и Word этого компьютера.\n";
    else
        err << "Microsoft Office не найден: работают встроенные серверы.\n";
}

} // namespace pelmatic::cli
