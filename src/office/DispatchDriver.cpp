#include "office/DispatchDriver.h"

#include "office/MemberTable.h"

namespace pelmatic::office {

Variant ToVariant(const DispatchDriver& v) { return Variant::Object(v.object()); }

std::string ObjectFailureText(const std::string& typeName)
{
    return "Не удалось получить объект \"" + typeName + "\".";
}

Variant DispatchDriver::InvokeHelper(DispId id, InvokeKind kind, std::span<Variant> args) const
{
    if (!m_object)
        throw CStringException("Вызов метода объекта, который не был получен.", m_owner);
    try {
        return m_object->Invoke(id, kind, args);
    } catch (const AutomationError& error) {
        throw DispatchException(error, m_owner);
    } catch (const std::exception& error) {
        // Nothing but an automation error crosses the automation boundary: any other failure of the
        // server is an error the server raised, described by its text.
        throw DispatchException(AutomationError(UnspecifiedFailure, {}, error.what()), m_owner);
    }
}

DispatchDriver DispatchDriver::GetObjectHelper(const char* typeName, DispId id, InvokeKind kind,
                                               std::span<Variant> args) const
{
    auto object = InvokeHelper(id, kind, args).objectOrNull();
    if (!object)
        throw CStringException(ObjectFailureText(typeName), m_owner);
    try {
        object->Obtained(typeName);
    } catch (const AutomationError& error) {
        throw DispatchException(error, m_owner);
    }
    return DispatchDriver(std::move(object), m_owner);
}

namespace {
/// Lets the application check the member table's identifiers of its own type.
void CheckApplication(Dispatch& application, const std::string& progId, jobs::JobHost* owner)
{
    try {
        application.Obtained(progId == "Word.Application" ? "Word" : "Excel");
    } catch (const AutomationError& error) {
        throw DispatchException(error, owner);
    }
}
/// Tells an application the job has just started to quit (Word's Quit with its arguments left to
/// Word); an error of the call is swallowed.
void QuitStarted(Dispatch& application, const std::string& progId) noexcept
{
    try {
        if (progId == "Word.Application") {
            Variant saveChanges = Variant::Missing(), originalFormat = Variant::Missing(),
                    routeDocument = Variant::Missing();
            Variant args[] = {Variant::Ref(saveChanges), Variant::Ref(originalFormat), Variant::Ref(routeDocument)};
            application.Invoke(word::ApplicationQuit, InvokeKind::Method, args);
        } else {
            application.Invoke(excel::ApplicationQuit, InvokeKind::Method, {});
        }
    } catch (...) {
    }
}

} // namespace

AcquiredApplication AcquireOfficeApplication(OfficeServers& servers, const std::string& progId,
                                             const std::string& failureText, jobs::JobHost* owner)
{
    if (auto running = servers.GetActiveObject(progId)) {
        CheckApplication(*running, progId, owner);
        return {DispatchDriver(std::move(running), owner), false};
    }
    std::shared_ptr<Dispatch> started;
    try {
        started = servers.CreateDispatch(progId);
    } catch (const std::exception&) {
        // A server that throws while starting is a server that could not start.
        started = nullptr;
    }
    if (!started)
        throw CStringException(failureText, owner);
    try {
        CheckApplication(*started, progId, owner);
    } catch (...) {
        // The job started it and cannot use it: it is not left running, invisible, behind the message.
        QuitStarted(*started, progId);
        throw;
    }
    return {DispatchDriver(std::move(started), owner), true};
}


} // namespace pelmatic::office
