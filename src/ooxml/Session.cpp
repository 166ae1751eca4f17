/*
 * Decides which Excel and Word serve a job. The system's are tried only when wanted; if they
 * cannot be registered, control falls through to the built-in pair.
 */
#include "ooxml/Session.h"

namespace pelmatic::ooxml {

void RegisterBuiltInServers(office::OfficeServers& servers, std::shared_ptr<OutputLocation> output)
{
    auto session = std::make_shared<Session>();
    session->output = std::move(output);
    // Both factories hold the same session, so a chart put on the clipboard by one server can be
    // pasted by the other, and the session lives at least as long as either factory.
    servers.Register("Excel.Application", [session] { return CreateExcelApplication(session); });
    servers.Register("Word.Application", [session] { return CreateWordApplication(session); });
}

office::OfficeBackend RegisterOfficeServers(office::OfficeServers& servers, office::OfficeBackend wanted,
                                            const office::SystemOfficeThread& thread,
                                            std::shared_ptr<OutputLocation> output)
{
    if (wanted == office::OfficeBackend::System && office::RegisterSystemOffice(servers, thread))
        return office::OfficeBackend::System;
    RegisterBuiltInServers(servers, std::move(output));
    return office::OfficeBackend::BuiltIn;
}

} // namespace pelmatic::ooxml
