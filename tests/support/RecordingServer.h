#ifndef PELMATIC_SUPPORT_RECORDINGSERVER_H
#define PELMATIC_SUPPORT_RECORDINGSERVER_H

#include "office/Dispatch.h"
#include "office/OfficeServers.h"
#include "office/Variant.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// A scripted stand-in for "Excel.Application" and "Word.Application" that records every call.
///
/// Objects are named by type and a per-type counter: the applications are "Excel#1" and "Word#1", the
/// others use the member table's type names ("Workbooks#1", "Workbook#2", "Range#3", "Selection#1").
/// By default the server behaves as a small fake object tree, enough for a whole job to run:
///   Excel: Application -> Workbooks (Add: a new workbook with SheetsInNewWorkbook sheets; Open: a workbook
///   prepared with PrepareWorkbook, else an AutomationError) -> Workbook (Worksheets, Close) -> Worksheets
///   (Item n) -> Worksheet (Name, Cells, Range, ChartObjects) -> Range (Item put stores a cell, an object
///   as a null VT_DISPATCH; Item get
///   returns a one-cell Range, Value reads it) ; ChartObject (Chart, Copy) -> Chart (SeriesCollection)
///   -> Series (Values).
///   Word: Application (Documents, ShowMe, Activate, Quit) -> Documents (Add) -> Document (ActiveWindow,
///   Activate, Close) -> Window (Selection, View, Visible) -> Selection (Text, Find, Collapse, Paste,
///   InsertFile, MoveRight returning its Count, WholeStory) -> Find (Execute returning True); View (SeekView).
/// A member the fake tree does not know, or an argument of the wrong kind, raises an AutomationError
/// (DISP_E_MEMBERNOTFOUND, DISP_E_TYPEMISMATCH, DISP_E_BADPARAMCOUNT), so a wrong dispatch id in a job
/// fails its test.
///
/// Any call can be made to fail (FailAt by call index, FailOn by object and member) or scripted (On).
/// Every call is logged before it is answered, faulted ones included; releases (the last reference to a
/// handed-out object dropped), application starts and notes go into a wider timeline (events()).
/// Not thread-safe: run the job on the thread that inspects the server.
namespace pelmatic::testsupport {

/// One argument as it reached the server.
struct RecordedArg {
    /// The kind of the value (the referenced value's kind for a by-reference argument).
    office::VarType type = office::VarType::Empty;
    /// True when the argument came as a Variant::Ref.
    bool byRef = false;
    /// A copy of the value (dereferenced); an object is kept by name only (`object`), the value then
    /// holding a null VT_DISPATCH.
    office::Variant value;
    /// For VT_DISPATCH: the name of the recorded object ("Range#2"), "null", or "foreign".
    std::string object;

    /// Returns the argument as text: "Missing", "I4 1", "UI4 3", "R8 0.25", "R4 1.5", "Bool 1",
    /// "Str \"A1\"", "Obj Range#2", "Err 0x80020004", "Date 45000", "Empty"; "&" before a by-reference one.
    std::string str() const;
};

/// One call as it reached the server.
struct RecordedCall {
    /// 0-based position among all calls the server answered.
    std::size_t index = 0;
    /// The object called ("Workbook#2") and its type ("Workbook", "Excel", "Word").
    std::string object;
    std::string type;
    office::DispId id = 0;
    office::InvokeKind kind = office::InvokeKind::Method;
    /// The member's name from the member table ("Add", "Item"), or the dispatch id in hex when unknown.
    std::string member;
    std::vector<RecordedArg> args;
    /// True when a fault or script of the test answered it.
    bool faulted = false;

    /// Returns "get Excel#1.Workbooks()", "put Range#1.Item(UI4 1, UI4 1, R8 0.5)", "call Workbooks#1.Add(Missing)".
    std::string str() const;
};

/// A timeline entry: "start Excel#1", a call's str(), "release Workbook#1", "note <text>".
struct RecordedEvent {
    enum Kind { Start, Call, Release, Note };
    Kind kind = Call;
    std::string text;
};

/// What a chosen call does instead of its default.
struct Fault {
    enum Kind { NullObject, Throw };
    Kind kind = NullObject;
    std::int32_t code = office::DispException;
    std::string description;

    /// The call returns a VT_DISPATCH holding null (an object that came back empty).
    static Fault Null() { return {NullObject, 0, {}}; }
    /// The call raises an AutomationError with `description` (source "Recording server").
    static Fault Reject(std::string description, std::int32_t code = office::DispException)
    {
        return {Throw, code, std::move(description)};
    }
};

/// A row of column A for PrepareWorkbook; any Variant (R8, R4, text, Empty, Bool, Date...).
using Column = std::vector<office::Variant>;

class RecordingServer {
public:
    RecordingServer();
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    /// How the applications reach the job: every application started afterwards, by any server, is handed
    /// out as `transport` makes it (the COM tests pass each through COM); none hands it out directly.
    using Transport = std::function<std::shared_ptr<office::Dispatch>(std::shared_ptr<office::Dispatch>)>;
    static void ServeApplicationsThrough(Transport transport);

    /// Registers "Excel.Application" and "Word.Application" in `servers`, each starting a new fake
    /// application per CreateDispatch.
    void RegisterIn(office::OfficeServers& servers);
    /// Registers only the server named `progId`.
    void Register(office::OfficeServers& servers, const std::string& progId);
    /// Starts a fake application now, as a user would ("Excel.Application" or "Word.Application"); hand it
    /// to OfficeServers::SetActive to stand for an instance already running.
    std::shared_ptr<office::Dispatch> Start(const std::string& progId);

    /// Makes the call with 0-based `index` do `fault`.
    void FailAt(std::size_t index, Fault fault);
    /// Makes the `occurrence`-th (1-based) call of member `id`/`kind` on `object` do `fault`. `object` is a
    /// type ("Workbook") or an object's name ("Workbook#2").
    void FailOn(const std::string& object, office::DispId id, office::InvokeKind kind, Fault fault,
                int occurrence = 1);

    /// A scripted answer: receives the recorded call and the arguments (by-reference ones may be written).
    using Handler = std::function<office::Variant(const RecordedCall&, std::span<office::Variant>)>;
    /// Answers every call of member `id`/`kind` on `object` (type or name) with `handler` instead of
    /// the default.
    void On(const std::string& object, office::DispId id, office::InvokeKind kind, Handler handler);

    /// Makes Workbooks.Open of `filename` (compared exactly) give a workbook whose first sheet holds
    /// `columnA` from row 1 down.
    void PrepareWorkbook(const std::string& filename, Column columnA);

    /// Appends a note to the timeline (the recording host notes its own calls here).
    void Note(const std::string& text);

    /// Every call so far, in order.
    const std::vector<RecordedCall>& calls() const;
    /// Every call's str(), in order.
    std::vector<std::string> callStrings() const;
    /// The whole timeline, in order.
    const std::vector<RecordedEvent>& events() const;
    /// Every event's text, in order.
    std::vector<std::string> eventStrings() const;
    /// The calls of one member (`object` a type or a name), in order.
    std::vector<RecordedCall> callsOf(const std::string& object, office::DispId id, office::InvokeKind kind) const;

    /// The value of a cell of worksheet `worksheet` ("Worksheet#1"), Empty when unset or unknown.
    office::Variant Cell(const std::string& worksheet, std::uint32_t row, std::uint32_t column) const;
    /// The number of cells set on `worksheet`.
    std::size_t CellCount(const std::string& worksheet) const;
    /// The name given to `worksheet` ("Sheet1" until set).
    std::string SheetName(const std::string& worksheet) const;
    /// True once Workbook.Close or Document.Close reached `object`.
    bool IsClosed(const std::string& object) const;
    /// True once Application.Quit reached `application` ("Excel#1", "Word#1").
    bool HasQuit(const std::string& application) const;
    /// The last value put into Application.Visible or Window.Visible of `object`.
    std::optional<bool> Visible(const std::string& object) const;
    /// Names of every object of `type` handed out so far, in creation order.
    std::vector<std::string> ObjectsOf(const std::string& type) const;

    struct Impl;

private:
    std::shared_ptr<Impl> m_impl;
};

} // namespace pelmatic::testsupport

#endif
