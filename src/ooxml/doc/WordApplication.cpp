// The built-in "Word.Application" server: Application, Documents, Document, Window and View.
#include "ooxml/Session.h"

#include "platform/Paths.h"
#include "ooxml/doc/WordObjects.h"
#include "office/MemberTable.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <variant>
#include <vector>

namespace pelmatic::ooxml {
namespace doc {
namespace {

using office::DispId;
using office::InvokeKind;
using office::Variant;
namespace word = office::word;

// Forwards a write of SeekView to the document state it shares with the window that owns it. It
// holds no view setting of its own, and any other member or kind of call ends in NoMember.
class ViewObject final : public office::Dispatch {
public:
    explicit ViewObject(std::shared_ptr<DocumentState> state) : m_state(std::move(state)) {}
    Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        return Guarded([&] {
            if (id == word::ViewSeekView && kind == InvokeKind::PropertyPut) {
                // Without this check an omitted value would reach SeekView as the fallback 0, as
                // if the caller had asked for that view.
                RequireArgument(args, 0, "SeekView: не задано значение.");
                m_state->SeekView(static_cast<int>(IntArgument(args, 0, 0)));
                return Variant();
            }
            NoMember("View", id, kind);
        });
    }

private:
    std::shared_ptr<DocumentState> m_state;
};

// Serves one document's window. The selection and the view are made once, together with the
// window, so repeated reads return the same objects, and both work on the same DocumentState as
// the window.
class WindowObject final : public office::Dispatch {
public:
    explicit WindowObject(std::shared_ptr<DocumentState> state)
        : m_state(state), m_selection(CreateSelection(state)), m_view(std::make_shared<ViewObject>(state))
    {
    }
    Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        return Guarded([&] {
            // The result is dropped: the call is made for its own effect. It stands before the
            // members are matched, so a failure raised here comes ahead of NoMember.
            m_state->Document();
            if (id == word::WindowSelection && kind == InvokeKind::PropertyGet)
                return Variant::Object(m_selection);
            if (id == word::WindowView && kind == InvokeKind::PropertyGet)
                return Variant::Object(m_view);
            if (id == word::WindowVisible && kind == InvokeKind::PropertyPut) {
                // The fallback of BoolArgument below is true, so without this check a write with
                // no value would show the document.
                RequireArgument(args, 0, "Visible: не задано значение.");
                m_state->SetVisible(BoolArgument(args, 0, true));
                return Variant();
            }
            NoMember("Window", id, kind);
        });
    }

private:
    std::shared_ptr<DocumentState> m_state;
    std::shared_ptr<office::Dispatch> m_selection;
    std::shared_ptr<office::Dispatch> m_view;
};

/// The document's custom XML data store: Add puts a data part into the package.
class CustomXMLPartsObject final : public office::Dispatch {
public:
    explicit CustomXMLPartsObject(std::shared_ptr<DocumentState> state) : m_state(std::move(state)) {}
    Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        return Guarded([&] {
            if (id == word::CustomXMLPartsAdd && kind == InvokeKind::Method) {
                // A PackageError is turned into a Word failure here, so that the caller gets the
                // reason with a text saying that the XML data was not accepted.
                try {
                    m_state->AddCustomXml(TextArgument(args, 0));
                } catch (const PackageError& e) {
                    FailWord(office::DispException, std::string("Данные XML не приняты: ") + e.what());
                }
                // The part object itself is never used by a job; nothing is returned for it.
                return Variant();
            }
            NoMember("CustomXMLParts", id, kind);
        });
    }

private:
    std::shared_ptr<DocumentState> m_state;
};

// Stands for one open document to the caller. Its window is made with it and returned at each read
// of ActiveWindow, while CustomXMLParts gets a new wrapper at each read; that makes no difference
// to the data, since every wrapper works on the same shared state.
class DocumentObject final : public office::Dispatch {
public:
    explicit DocumentObject(std::shared_ptr<DocumentState> state)
        : m_state(state), m_window(std::make_shared<WindowObject>(state))
    {
    }
    Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        return Guarded([&] {
            m_state->Document();
            if (id == word::DocumentActiveWindow && kind == InvokeKind::PropertyGet)
                return Variant::Object(m_window);
            if (id == word::DocumentActivate && kind == InvokeKind::Method)
                return Variant(); // the built-in server has no windows to bring forward
            if (id == word::DocumentCustomXMLParts && kind == InvokeKind::PropertyGet)
                return Variant::Object(std::make_shared<CustomXMLPartsObject>(m_state));
            // The state also stays in the list of DocumentsObject after this call; the list drops
            // it at the next Add or at CloseAll.
            if (id == word::DocumentClose && kind == InvokeKind::Method) {
                // wdDoNotSaveChanges 0, wdSaveChanges -1, wdPromptToSaveChanges -2 (the default).
                m_state->Close(static_cast<int>(IntArgument(args, 0, -2)));
                return Variant();
            }
            NoMember("Document", id, kind);
        });
    }

private:
    std::shared_ptr<DocumentState> m_state;
    std::shared_ptr<office::Dispatch> m_window;
};

// Creates documents and remembers the state of each, so that Quit can close those the caller left
// open. Callers reach only Add through Invoke; CloseAll is a plain C++ method that
// ApplicationObject calls directly.
class DocumentsObject final : public office::Dispatch {
public:
    explicit DocumentsObject(std::shared_ptr<Session> session) : m_session(std::move(session)) {}
    Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        return Guarded([&] {
            if (id == word::DocumentsAdd && kind == InvokeKind::Method)
                return Variant::Object(Add(args));
            NoMember("Documents", id, kind);
        });
    }

private:
    std::shared_ptr<office::Dispatch> Add(std::span<Variant> args)
    {
        // Arguments are read by position: 0 is the template, 1 NewTemplate, 3 the visibility,
        // shown by default. Position 2 is not read. This refusal comes first, before any document
        // is made.
        if (BoolArgument(args, 1, false))
            FailWord(office::DispException, "Создание шаблона (NewTemplate) не поддерживается.");
        const auto templatePath = TextArgument(args, 0);
        const bool visible = BoolArgument(args, 3, true);
        std::unique_ptr<WordDocument> document;
        // An empty template path asks for a blank document and never touches the file system.
        if (templatePath.empty()) {
            document = WordDocument::Blank();
        } else {
            const std::filesystem::path path = platform::PathFromUtf8(templatePath);
            // The overload with an error code does not throw: a path that cannot be examined gives
            // false, as a directory does, and both are reported as a template not found.
            std::error_code error;
            if (!std::filesystem::is_regular_file(path, error))
                FailWord(office::DispException, "Шаблон не найден: \"" + templatePath + "\".");
            try {
                document = WordDocument::Open(path);
            } catch (const PackageError& e) {
                FailWord(office::DispException, std::string("Не удалось открыть шаблон: ") + e.what());
            }
        }
        // The state is made only once the document has been opened, so a failed Add leaves the
        // list of open documents as it was.
        auto state = std::make_shared<DocumentState>(m_session, std::move(document), visible);
        // Closed documents are dropped here rather than when they close, so the list does not grow
        // with every document a long session has opened and closed.
        m_open.erase(std::remove_if(m_open.begin(), m_open.end(), [](auto& s) { return s->IsClosed(); }),
                     m_open.end());
        m_open.push_back(state);
        return std::make_shared<DocumentObject>(state);
    }

    std::shared_ptr<Session> m_session;
    std::vector<std::shared_ptr<DocumentState>> m_open;

public:
    /// Closes every document still open as Document.Close would with `saveChanges`.
    void CloseAll(int saveChanges)
    {
        // Documents the caller has closed already are skipped. The list is cleared only after the
        // loop: should a Close throw, the states remain and a later call can go on with those
        // still open.
        for (auto& state : m_open)
            if (!state->IsClosed())
                state->Close(saveChanges);
        m_open.clear();
    }
};

// The root object of the server. It makes its single Documents object at construction and hands
// the session on to it, so every read of Documents returns the same collection.
class ApplicationObject final : public office::Dispatch {
public:
    explicit ApplicationObject(std::shared_ptr<Session> session)
        : m_documents(std::make_shared<DocumentsObject>(std::move(session)))
    {
    }
    Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        return Guarded([&] {
            // Checked before any member is matched, so after Quit every call on this object fails,
            // a second Quit included.
            if (m_quit)
                FailWord(office::DispException, "Приложение Word уже завершено.");
            if (id == word::ApplicationDocuments && kind == InvokeKind::PropertyGet)
                return Variant::Object(m_documents);
            // A shown document has been handed to the desktop already; there is no window to raise.
            if ((id == word::ApplicationShowMe || id == word::ApplicationActivate) && kind == InvokeKind::Method)
                return Variant();
            if (id == word::ApplicationQuit && kind == InvokeKind::Method) {
                // The documents still open go as Document.Close would take them (SaveChanges first).
                m_documents->CloseAll(static_cast<int>(IntArgument(args, 0, -2)));
                // Set only after the documents are closed: if CloseAll throws, the application is
                // not marked as quit and Quit can be called again.
                m_quit = true;
                return Variant();
            }
            NoMember("Application", id, kind);
        });
    }

private:
    // Held by its concrete type because CloseAll is not part of the Dispatch interface.
    std::shared_ptr<DocumentsObject> m_documents;
    bool m_quit = false;
};

} // namespace

// Treats an argument beyond the end of the list and one passed explicitly as missing alike: both
// give nullptr. The value is taken through deref first, and the readers below all rely on this
// function to tell a given value from an absent one.
const Variant* Argument(std::span<Variant> args, std::size_t i)
{
    if (i >= args.size())
        return nullptr;
    const auto& value = args[i].deref();
    return value.isMissing() ? nullptr : &value;
}

void RequireArgument(std::span<Variant> args, std::size_t i, const char* missing)
{
    if (!Argument(args, i))
        FailWord(office::DispBadParamCount, missing);
}

// Any nonzero integer counts as true, so -1 and 1 mean the same. The fallback applies only to an
// absent argument, not to a value of 0.
bool BoolArgument(std::span<Variant> args, std::size_t i, bool fallback)
{
    const auto* value = Argument(args, i);
    return value ? value->toInteger() != 0 : fallback;
}

// An absent argument gives the fallback, a given 0 stays 0: Close without arguments passes on -2,
// Close(0) passes on 0.
long IntArgument(std::span<Variant> args, std::size_t i, long fallback)
{
    const auto* value = Argument(args, i);
    return value ? static_cast<long>(value->toInteger()) : fallback;
}

// Accepts numbers and booleans as well as strings, writing them as text. Any other type fails with
// a type mismatch that names the argument counting from 1, so index 0 is reported as argument 1.
std::string TextArgument(std::span<Variant> args, std::size_t i, const std::string& fallback)
{
    const auto* value = Argument(args, i);
    if (!value)
        return fallback;
    switch (value->type()) {
    case office::VarType::BStr:
        return value->asString();
    case office::VarType::I4:
        return std::to_string(value->asI4());
    case office::VarType::UI4:
        return std::to_string(value->asUI4());
    case office::VarType::Bool:
        return value->asBool() ? "True" : "False";
    case office::VarType::R4:
    case office::VarType::R8: {
        // Shortest round-trip form with a point, whatever the process locale.
        char text[32];
        // The longest shortest-form double, such as -1.7976931348623157e+308, takes 24 characters,
        // so 32 are enough. No terminating zero is written, hence the string is built up to the
        // returned end.
        const auto end = std::to_chars(text, text + sizeof text, value->toDouble()).ptr;
        return std::string(text, end);
    }
    default:
        FailWord(office::DispTypeMismatch, "Аргумент " + std::to_string(i + 1) + " должен быть текстом или числом.");
    }
}

// The message gives the member and the kind of call as numbers, since only those arrive with the
// call; the object's name comes from the caller.
void NoMember(const char* object, DispId id, InvokeKind kind)
{
    FailWord(office::DispMemberNotFound, std::string("У объекта ") + object + " нет члена " + std::to_string(id) +
                                             " (вид вызова " + std::to_string(static_cast<unsigned>(kind)) + ").");
}

} // namespace doc

// The session passes to the Documents object inside the application, which keeps it alive at least
// as long as the returned object.
std::shared_ptr<office::Dispatch> CreateWordApplication(std::shared_ptr<Session> session)
{
    return std::make_shared<doc::ApplicationObject>(std::move(session));
}

} // namespace pelmatic::ooxml
