#include "ooxml/Session.h"

namespace pelmatic::ooxml {

void RegisterBuiltInServers(office::OfficeServers& servers, std::shared_ptr<OutputLocation> output)
{
    auto session = std::make_shared<Session>();
    session->output = std::move(output);
    servers.Register("Excel.Application", [session] { return CreateExcelApplication(session); });
    servers.Register("Word.Application", [session] { return CreateWordApplication(session); });
}

} // namespace pelmatic::ooxml
