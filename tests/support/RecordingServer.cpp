/*
 * Plays the part of Excel and Word in memory and logs what is done to them. Starting an
 * application makes a Node and hands out a Handle to it; a call on a Handle goes to Impl::Invoke,
 * which logs it, then lets a planned fault, a script or the built-in model answer, in that order
 * of preference. Objects in the answers are again Handles, so the calls made on them take the same
 * path. Nodes stay in the Impl after their Handles are gone, so a test can ask for cells and flags
 * afterwards. Faults, scripts and workbook files must be set before the calls they are meant for.
 */
#include "support/RecordingServer.h"

#include "office/MemberTable.h"

#include <cctype>
#include <cstdio>
#include <map>
#include <utility>
#include <variant>

namespace pelmatic::testsupport {

using office::AutomationError;
using office::DispId;
using office::InvokeKind;
using office::Variant;
using office::VarType;

namespace {

constexpr const char* ServerSource = "Recording server";


// Falls back to the identifier in hexadecimal when the table has no entry for this type, so an
// unknown member still gets a readable log line: 258 becomes "0x102".
std::string MemberOf(const std::string& type, DispId id)
{
    for (const auto& m : office::MemberNames)
        if (type == m.type && id == m.id)
            return m.name;
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", static_cast<unsigned>(id));
    return text;
}

// Pads to eight digits, so that negative codes read in their usual form: -2147352573 becomes
// "0x80020003".
std::string Hex(std::int32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(v));
    return text;
}

using CellKey = std::pair<std::uint32_t, std::uint32_t>;

// Parses "B12" into (row 12, column 2); nothing for other forms.
std::optional<CellKey> ParseCellReference(const std::string& ref)
{
    std::size_t i = 0;
    std::uint32_t column = 0;
    // Letters count in base 26 with A as 1, so "AB" gives 1 * 26 + 2 = 28. The bound is tested
    // before each multiplication and keeps column far below overflow; a longer run of letters
    // stops the loop early and is rejected by the final test.
    while (i < ref.size() && std::isalpha(static_cast<unsigned char>(ref[i])) && column < 100000)
        column = column * 26 + static_cast<std::uint32_t>(std::toupper(static_cast<unsigned char>(ref[i++])) - 'A' + 1);
    std::uint32_t row = 0;
    const std::size_t digits = i;
    while (i < ref.size() && std::isdigit(static_cast<unsigned char>(ref[i])) && row < 100000000)
        row = row * 10 + static_cast<std::uint32_t>(ref[i++] - '0');
    // Refuses a reference without letters ("12"), without digits ("B"), with anything left over
    // ("B1:C2") or with row zero ("B0").
    if (column == 0 || i == digits || i != ref.size() || row == 0)
        return std::nullopt;
    return CellKey{row, column};
}

} // namespace

struct Node;

// The contents of one worksheet, shared by its Worksheet node and the Range nodes made from it, so
// a write through one range is seen through the others. The map is ordered by row and then column,
// which the xlUp search relies on.
struct Sheet {
    std::string name = "Sheet1";
    std::map<CellKey, Variant> cells;
};

// One object of the model. A single struct serves all types, and type decides which of the fields
// below mean anything. Nodes refer to other nodes and never to Handles, so the model does not hold
// back a release.
struct Node {
    std::string type;
    std::string name;
    // Children handed out by property gets that return the same object each time.
    std::map<std::string, std::shared_ptr<Node>> singletons;
    // Workbook: its sheets (Worksheet nodes).
    std::vector<std::shared_ptr<Node>> sheets;
    // Worksheet: its cells; Range: the sheet it belongs to and its top-left cell.
    std::shared_ptr<Sheet> sheet;
    // Row and column, both counted from 1; a range over the whole sheet keeps A1.
    CellKey origin{1, 1};
    bool cell = false;
    // The application a node belongs to (for SheetsInNewWorkbook).
    Node* application = nullptr;
    // Read from the application node only, when Workbooks adds a workbook.
    std::int32_t sheetsInNewWorkbook = 1;
    bool closed = false;
    bool quit = false;
    // Stays empty until the property is put, so a test can tell "never set" from "set to false".
    std::optional<bool> visible;
};

// A fault for the occurrence-th matching call, counted from 1 by seen. With occurrence 2 the first
// match passes, the second fails and the third passes again.
struct FaultRule {
    std::string object;
    DispId id;
    InvokeKind kind;
    Fault fault;
    int occurrence;
    int seen = 0;
};

// A handler that answers the matching calls in place of the built-in model.
struct ScriptRule {
    std::string object;
    DispId id;
    InvokeKind kind;
    RecordingServer::Handler handler;
};

/// The transport of RecordingServer::ServeApplicationsThrough, process-wide.
std::function<std::shared_ptr<office::Dispatch>(std::shared_ptr<office::Dispatch>)>& ApplicationTransport();

// The state behind a RecordingServer. It is held by shared_ptr because each Handle shares it: a
// job may drop its last object after the RecordingServer is gone, and that release still needs a
// log to go to.
struct RecordingServer::Impl : std::enable_shared_from_this<RecordingServer::Impl> {
    std::vector<RecordedCall> calls;
    // Calls, starts, releases and notes in one sequence, whereas calls holds the calls alone.
    std::vector<RecordedEvent> events;
    std::map<std::string, int> counters;
    // Keeps each node made, by name, until the Impl itself goes; the raw application pointers in
    // the nodes stay valid because of this.
    std::map<std::string, std::shared_ptr<Node>> nodes;
    // Names in order of creation, which the map cannot give: it sorts "Range#10" before "Range#2".
    std::vector<std::string> order;
    std::map<std::size_t, Fault> faultsAt;
    std::vector<FaultRule> faultRules;
    std::vector<ScriptRule> scripts;
    std::map<std::string, Column> workbookFiles;

    // Numbers the nodes of each type separately from 1, so the first two ranges are "Range#1" and
    // "Range#2" whichever sheet they come from. A null application marks the new node as an
    // application, which then points to itself.
    std::shared_ptr<Node> NewNode(const std::string& type, Node* application)
    {
        auto node = std::make_shared<Node>();
        node->type = type;
        node->name = type + "#" + std::to_string(++counters[type]);
        node->application = application ? application : node.get();
        nodes[node->name] = node;
        order.push_back(node->name);
        return node;
    }

    std::shared_ptr<office::Dispatch> Hand(const std::shared_ptr<Node>& node);

    // Logs the start and hands out the application, wrapped by the process-wide transport if one
    // is set. Any progId other than "Word.Application" starts an Excel.
    std::shared_ptr<office::Dispatch> StartApplication(const std::string& progId)
    {
        const std::string type = progId == "Word.Application" ? "Word" : "Excel";
        auto node = NewNode(type, nullptr);
        events.push_back({RecordedEvent::Start, "start " + node->name});
        auto application = Hand(node);
        return ApplicationTransport() ? ApplicationTransport()(std::move(application)) : application;
    }

    // Makes the child at the first request and returns the same node afterwards, so repeated gets
    // show one name in the log. The children are kept per parent: two charts have separate Series
    // nodes.
    std::shared_ptr<Node> Singleton(Node& parent, const std::string& type)
    {
        auto& child = parent.singletons[type];
        if (!child)
            child = NewNode(type, parent.application);
        return child;
    }

    // A pattern is either a type, which matches all its objects ("Range"), or a node's name, which
    // matches that one ("Range#3").
    static bool Matches(const std::string& pattern, const Node& node)
    {
        return pattern == node.type || pattern == node.name;
    }

    Variant Invoke(const std::shared_ptr<Node>& node, DispId id, InvokeKind kind, std::span<Variant> args);
    Variant Default(const std::shared_ptr<Node>& node, DispId id, InvokeKind kind, std::span<Variant> args);
    Variant Excel(const std::shared_ptr<Node>& node, DispId id, InvokeKind kind, std::span<Variant> args);
    Variant Word(const std::shared_ptr<Node>& node, DispId id, InvokeKind kind, std::span<Variant> args);
    RecordedArg Record(const Variant& arg) const;
};

namespace {

/// A handed-out reference to a node; dropping the last one logs a release.
class Handle final : public office::Dispatch {
public:
    Handle(std::shared_ptr<RecordingServer::Impl> impl, std::shared_ptr<Node> node)
        : m_impl(std::move(impl)), m_node(std::move(node))
    {
    }
    ~Handle() override { m_impl->events.push_back({RecordedEvent::Release, "release " + m_node->name}); }

    Variant Invoke(DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        return m_impl->Invoke(m_node, id, kind, args);
    }

    const std::shared_ptr<Node>& node() const { return m_node; }

private:
    std::shared_ptr<RecordingServer::Impl> m_impl;
    std::shared_ptr<Node> m_node;
};

// Demands the exact count, so optional arguments have to be passed too, for instance as missing
// values. It throws before the caller's branch has changed the property or flag it is about to
// set.
void NeedArgs(std::span<Variant> args, std::size_t count)
{
    if (args.size() != count)
        throw AutomationError(office::DispBadParamCount, ServerSource,
                              "expected " + std::to_string(count) + " arguments, got " + std::to_string(args.size()));
}

// Reads an index counted from 1. Zero, negative and too large values are refused, so callers may
// subtract 1 and the cast loses nothing.
std::uint32_t Index(const Variant& v)
{
    const std::int64_t n = v.toInteger();
    if (n < 1 || n > 0xFFFFFFFFll)
        throw AutomationError(static_cast<std::int32_t>(0x8002000Bu), ServerSource, "index out of range");
    return static_cast<std::uint32_t>(n);
}

// Ends both models when no branch matched, which covers an unknown member as well as a known one
// used with the wrong kind. Being noreturn, it lets Excel and Word end without a return statement.
[[noreturn]] void NoMember(const Node& node, DispId id)
{
    throw AutomationError(office::DispMemberNotFound, ServerSource,
                          node.type + " has no member " + MemberOf(node.type, id) + " of that kind");
}

} // namespace

// Makes a new Handle each time, even for the same node. Two gets of Workbooks therefore give two
// references named "Workbooks#1", and each logs its own release.
std::shared_ptr<office::Dispatch> RecordingServer::Impl::Hand(const std::shared_ptr<Node>& node)
{
    return std::make_shared<Handle>(shared_from_this(), node);
}

// Takes a copy of the argument for the log, with a by-reference one resolved to the value it has
// now; byRef remembers how it was passed. An object that is not a Handle of this kind is logged as
// "foreign".
RecordedArg RecordingServer::Impl::Record(const Variant& arg) const
{
    RecordedArg recorded;
    recorded.byRef = arg.type() == VarType::ByRef;
    recorded.value = arg.deref();
    recorded.type = recorded.value.type();
    if (recorded.type == VarType::Dispatch) {
        const auto& object = recorded.value.asObject();
        if (!object)
            recorded.object = "null";
        else if (auto* handle = dynamic_cast<Handle*>(object.get()))
            recorded.object = handle->node()->name;
        else
            recorded.object = "foreign";
        // The log keeps objects by name only: holding them would delay their release and keep the
        // server alive through its own log.
        recorded.value = Variant::Object(nullptr);
    }
    return recorded;
}

// The one way in for each call on a Handle. The call is logged before anything answers it, so
// calls that throw are in the log too.
Variant RecordingServer::Impl::Invoke(const std::shared_ptr<Node>& node, DispId id, InvokeKind kind,
                                      std::span<Variant> args)
{
    RecordedCall call;
    // The index is the call's position in calls, counted from 0, and is what FailAt refers to.
    call.index = calls.size();
    call.object = node->name;
    call.type = node->type;
    call.id = id;
    call.kind = kind;
    call.member = MemberOf(node->type, id);
    // Recorded before the call runs, so the log shows what was passed in and not what a script may
    // write back.
    for (const auto& arg : args)
        call.args.push_back(Record(arg));

    std::optional<Fault> fault;
    if (auto it = faultsAt.find(call.index); it != faultsAt.end())
        fault = it->second;
    // The count goes up only for calls that match in all three respects, because the increment
    // stands last before the comparison. Each matching rule counts, even when another one fires; a
    // rule that fires replaces a fault set by index, and a later rule replaces an earlier one.
    for (auto& rule : faultRules)
        if (rule.id == id && rule.kind == kind && Matches(rule.object, *node) && ++rule.seen == rule.occurrence)
            fault = rule.fault;
    const Handler* script = nullptr;
    // There is no break, so the script registered last wins when several match.
    for (const auto& rule : scripts)
        if (rule.id == id && rule.kind == kind && Matches(rule.object, *node))
            script = &rule.handler;

    // Set for scripted calls as well: it marks those that the built-in model did not answer.
    call.faulted = fault.has_value() || script != nullptr;
    calls.push_back(call);
    events.push_back({RecordedEvent::Call, call.str()});

    // A fault goes before a script. A kind other than Throw makes the call succeed with a null
    // object, for testing jobs that do not get the object they asked for.
    if (fault) {
        if (fault->kind == Fault::Throw)
            throw AutomationError(fault->code, ServerSource, fault->description);
        return Variant::Object(nullptr);
    }
    // Outside the try block below, so whatever a script throws reaches the caller unchanged.
    if (script)
        return (*script)(calls.back(), args);
    // The model reads arguments through typed accessors without checking first; a
    // std::bad_variant_access from one of them is reported to the job as an automation error of
    // type mismatch.
    try {
        return Default(node, id, kind, args);
    } catch (const std::bad_variant_access&) {
        throw AutomationError(office::DispTypeMismatch, ServerSource, "argument of the wrong type");
    }
}

Variant RecordingServer::Impl::Default(const std::shared_ptr<Node>& node, DispId id, InvokeKind kind,
                                       std::span<Variant> args)
{
    // The types served by Word; the others go to Excel. A new Word type has to be added here, or
    // its calls end in Excel's NoMember.
    static const std::vector<std::string> wordTypes = {"Word", "Documents", "Document", "Window",
                                                       "Selection", "Find", "View", "CustomXMLParts"};
    for (const auto& type : wordTypes)
        if (node->type == type)
            return Word(node, id, kind, args);
    return Excel(node, id, kind, args);
}

// Excel's built-in answers, chosen by node type, then by member and kind. The one-line branches
// use the comma operator to check the argument count, change the state and return, strictly in
// that order.
Variant RecordingServer::Impl::Excel(const std::shared_ptr<Node>& node, DispId id, InvokeKind kind,
                                     std::span<Variant> args)
{
    namespace x = office::excel;
    using K = InvokeKind;
    Node& n = *node;
    const std::string& t = n.type;
    if (t == "Excel") {
        if (id == x::ApplicationWorkbooks && kind == K::PropertyGet)
            return NeedArgs(args, 0), Variant::Object(Hand(Singleton(n, "Workbooks")));
        if (id == x::ApplicationSheetsInNewWorkbook && kind == K::PropertyPut)
            return NeedArgs(args, 1), n.sheetsInNewWorkbook = static_cast<std::int32_t>(args[0].toInteger()), Variant();
        if (id == x::ApplicationVisible && kind == K::PropertyPut)
            return NeedArgs(args, 1), n.visible = args[0].deref().asBool(), Variant();
        if (id == x::ApplicationQuit && kind == K::Method)
            return NeedArgs(args, 0), n.quit = true, Variant();
    } else if (t == "Workbooks") {
        const bool add = id == x::WorkbooksAdd && kind == K::Method;
        const bool open = id == x::WorkbooksOpen && kind == K::Method;
        if (add || open) {
            // Add takes one argument and Open takes 13, the file name first.
            NeedArgs(args, add ? 1 : 13);
            Column column;
            if (open) {
                const std::string& file = args[0].deref().asString();
                // Only names given to PrepareWorkbook can be opened. The check comes before
                // NewNode, so a failed open uses up no workbook number.
                auto it = workbookFiles.find(file);
                if (it == workbookFiles.end())
                    throw AutomationError(office::DispException, ServerSource, "cannot open " + file);
                column = it->second;
            }
            auto workbook = NewNode("Workbook", n.application);
            // An opened workbook has one sheet. An added one has as many as the application was
            // told, and at least one even if it was told zero or less.
            const int count = open ? 1 : std::max(1, n.application->sheetsInNewWorkbook);
            for (int i = 0; i < count; ++i) {
                auto sheet = NewNode("Worksheet", n.application);
                sheet->sheet = std::make_shared<Sheet>();
                // Sheet names start again at Sheet1 in each workbook, while the node names run on:
                // the first sheet of a second workbook can be "Worksheet#2" and still be called
                // "Sheet1".
                sheet->sheet->name = "Sheet" + std::to_string(i + 1);
                workbook->sheets.push_back(sheet);
            }
            // Entry 0 goes to A1, entry 1 to A2 and so on. Empty entries make no cell, so {5,
            // Empty, 7} fills A1 and A3 and CellCount gives 2. An added workbook has no column and
            // skips this.
            for (std::size_t row = 0; row < column.size(); ++row)
                if (column[row].type() != VarType::Empty)
                    workbook->sheets[0]->sheet->cells[{static_cast<std::uint32_t>(row + 1), 1}] = column[row];
            return Variant::Object(Hand(workbook));
        }
    } else if (t == "Workbook") {
        if (id == x::WorkbookWorksheets && kind == K::PropertyGet) {
            NeedArgs(args, 0);
            auto worksheets = Singleton(n, "Worksheets");
            // The collection is one node per workbook and gets the list of sheets again at each
            // request.
            worksheets->sheets = n.sheets;
            return Variant::Object(Hand(worksheets));
        }
        if (id == x::WorkbookClose && kind == K::Method)
            return NeedArgs(args, 3), n.closed = true, Variant();
    } else if (t == "Worksheets") {
        if (id == x::WorksheetsItem && kind == K::PropertyGet) {
            NeedArgs(args, 1);
            const std::uint32_t i = Index(args[0]);
            if (i > n.sheets.size())
                throw AutomationError(static_cast<std::int32_t>(0x8002000Bu), ServerSource, "no such worksheet");
            // Returns the existing node, so asking twice for a sheet gives the same name and
            // contents.
            return Variant::Object(Hand(n.sheets[i - 1]));
        }
    } else if (t == "Worksheet") {
        if (id == x::WorksheetName && kind == K::PropertyPut)
            return NeedArgs(args, 1), n.sheet->name = args[0].deref().asString(), Variant();
        // Each request makes a new Range node over the shared Sheet. Cells starts at A1; Range
        // takes two corners and keeps only the first, staying at A1 if that is not a plain cell
        // reference.
        if ((id == x::WorksheetCells || id == x::WorksheetRange) && kind == K::PropertyGet) {
            auto range = NewNode("Range", n.application);
            range->sheet = n.sheet;
            if (id == x::WorksheetRange) {
                NeedArgs(args, 2);
                if (auto key = ParseCellReference(args[0].deref().asString()))
                    range->origin = *key;
            } else {
                NeedArgs(args, 0);
            }
            return Variant::Object(Hand(range));
        }
        if (id == x::WorksheetChartObjects && kind == K::Method)
            return NeedArgs(args, 1), Variant::Object(Hand(NewNode("ChartObject", n.application)));
    } else if (t == "Range") {
        if (id == x::RangeItem && (kind == K::PropertyPut || kind == K::PropertyGet)) {
            NeedArgs(args, kind == K::PropertyPut ? 3 : 2);
            // Indexes are relative to the range's top-left cell, which is itself item (1, 1). On a
            // range that starts at B3, item (2, 1) is row 3 + 2 - 1 = 4 and column 2 + 1 - 1 = 2,
            // which is B4.
            const CellKey key{n.origin.first + Index(args[0]) - 1, n.origin.second + Index(args[1]) - 1};
            if (kind == K::PropertyPut) {
                const Variant& value = args[2].deref();
                // An object is stored as a null one; keeping a Handle in a cell would hold back
                // its release and tie the Impl to itself.
                n.sheet->cells[key] = value.type() == VarType::Dispatch ? Variant::Object(nullptr) : value;
                return Variant();
            }
            // Each get of an item is a new node with its own number, so the log tells apart two
            // requests for the same cell.
            auto cell = NewNode("Range", n.application);
            cell->sheet = n.sheet;
            cell->origin = key;
            cell->cell = true;
            return Variant::Object(Hand(cell));
        }
        if (id == x::RangeValue && kind == K::PropertyGet) {
            NeedArgs(args, 0);
            // Reads the top-left cell only; a cell that was never written gives Empty.
            auto it = n.sheet->cells.find(n.origin);
            return it == n.sheet->cells.end() ? Variant() : it->second;
        }
        if (id == x::RangeRow && kind == K::PropertyGet)
            return NeedArgs(args, 0), Variant::I4(static_cast<std::int32_t>(n.origin.first));
        if (id == x::RangeEnd && kind == K::PropertyGet) {
            // Ctrl+Up as Excel moves: to the top of the filled block the cell and the one above it
            // belong to, else to the next filled cell above, else to row 1.
            NeedArgs(args, 1);
            if (args[0].deref().toInteger() != x::XlUp)
                throw AutomationError(static_cast<std::int32_t>(0x800A03ECu), ServerSource, "only xlUp is served");
            // A cell can exist and still hold Empty, if that was put into it; it counts as not
            // filled.
            const auto filled = [&](std::uint32_t row) {
                auto it = n.sheet->cells.find({row, n.origin.second});
                return it != n.sheet->cells.end() && it->second.type() != VarType::Empty;
            };
            std::uint32_t row = n.origin.first;
            // With rows 1, 2, 3 and 7 filled, starting at row 3 finds row 2 filled too and climbs
            // to row 1. Starting at row 7 finds row 6 empty and takes the search below, which
            // gives row 3.
            if (row > 1 && filled(row) && filled(row - 1)) {
                while (row > 1 && filled(row - 1))
                    --row;
            } else {
                // Columns start at 1, so {row, 0} sorts before all cells of the starting row, and
                // stepping back from there visits only the rows above it, nearest first.
                auto it = n.sheet->cells.lower_bound({row, 0});
                // The result is set to row 1 only after the starting row was used for the lookup;
                // it stays so if no filled cell of this column turns up.
                for (row = 1; it != n.sheet->cells.begin();) {
                    --it;
                    if (it->first.second == n.origin.second && it->second.type() != VarType::Empty) {
                        row = it->first.first;
                        break;
                    }
                }
            }
            auto cell = NewNode("Range", n.application);
            cell->sheet = n.sheet;
            cell->origin = {row, n.origin.second};
            cell->cell = true;
            return Variant::Object(Hand(cell));
        }
    } else if (t == "ChartObject") {
        if (id == x::ChartObjectChart && kind == K::PropertyGet)
            return NeedArgs(args, 0), Variant::Object(Hand(Singleton(n, "Chart")));
        if (id == x::ChartObjectCopy && kind == K::Method)
            return NeedArgs(args, 0), Variant::Bool(true);
    } else if (t == "Chart") {
        // The argument is counted but not looked at: each request gives the chart's one Series
        // node, and Axes below likewise gives its one Axis. Which of them was asked for can be
        // seen in the log only.
        if (id == x::ChartSeriesCollection && kind == K::Method)
            return NeedArgs(args, 1), Variant::Object(Hand(Singleton(n, "Series")));
        if (id == x::ChartAxes && kind == K::Method)
            return NeedArgs(args, 2), Variant::Object(Hand(Singleton(n, "Axis")));
    } else if (t == "Axis") {
        // Scales, and the series values below, are accepted without being stored; a test checks
        // them through the recorded calls.
        if ((id == x::AxisMinimumScale || id == x::AxisMaximumScale) && kind == K::PropertyPut)
            return NeedArgs(args, 1), Variant();
    } else if (t == "Series") {
        if ((id == x::SeriesValues || id == x::SeriesXValues) && kind == K::PropertyPut)
            return NeedArgs(args, 1), Variant();
        if (id == x::SeriesDelete && kind == K::Method)
            return NeedArgs(args, 0), Variant();
    }
    NoMember(n, id);
}

// Word's built-in answers, built like Excel's. Text and documents are not modelled: apart from the
// visible, closed and quit flags, the calls leave their trace in the log only.
Variant RecordingServer::Impl::Word(const std::shared_ptr<Node>& node, DispId id, InvokeKind kind,
                                    std::span<Variant> args)
{
    namespace w = office::word;
    using K = InvokeKind;
    Node& n = *node;
    const std::string& t = n.type;
    // Answers a property get that returns a fixed child object. An empty result means that this is
    // another member or kind, so the next branch is tried; a matching call with a wrong argument
    // count throws.
    const auto get = [&](DispId member, const char* childType) -> std::optional<Variant> {
        if (id != member || kind != K::PropertyGet)
            return std::nullopt;
        NeedArgs(args, 0);
        return Variant::Object(Hand(Singleton(n, childType)));
    };
    // Tells whether this is a method call of the given member, and throws if it is but has a wrong
    // argument count.
    const auto method = [&](DispId member, std::size_t count) {
        if (id != member || kind != K::Method)
            return false;
        NeedArgs(args, count);
        return true;
    };
    if (t == "Word") {
        if (auto v = get(w::ApplicationDocuments, "Documents"))
            return *v;
        if (method(w::ApplicationShowMe, 0) || method(w::ApplicationActivate, 0))
            return Variant();
        if (method(w::ApplicationQuit, 3))
            return n.quit = true, Variant();
    } else if (t == "Documents") {
        // Each Add makes a new document, while a document's window, and the window's selection and
        // view, are the same nodes at each request.
        if (method(w::DocumentsAdd, 4))
            return Variant::Object(Hand(NewNode("Document", n.application)));
    } else if (t == "Document") {
        if (auto v = get(w::DocumentActiveWindow, "Window"))
            return *v;
        if (method(w::DocumentActivate, 0))
            return Variant();
        if (method(w::DocumentClose, 3))
            return n.closed = true, Variant();
        if (auto v = get(w::DocumentCustomXMLParts, "CustomXMLParts"))
            return *v;
    } else if (t == "CustomXMLParts") {
        if (method(w::CustomXMLPartsAdd, 2)) {
            // The value is read only for its type: something other than a string fails here and
            // becomes a type mismatch in Impl::Invoke. The puts of SeekView and Text below do the
            // same.
            static_cast<void>(args[0].deref().asString());
            return Variant();
        }
    } else if (t == "Window") {
        if (auto v = get(w::WindowSelection, "Selection"))
            return *v;
        if (auto v = get(w::WindowView, "View"))
            return *v;
        if (id == w::WindowVisible && kind == K::PropertyPut)
            return NeedArgs(args, 1), n.visible = args[0].deref().asBool(), Variant();
    } else if (t == "View") {
        if (id == w::ViewSeekView && kind == K::PropertyPut)
        {
            NeedArgs(args, 1);
            static_cast<void>(args[0].toInteger());
            return Variant();
        }
    } else if (t == "Selection") {
        if (id == w::SelectionText && kind == K::PropertyPut)
        {
            NeedArgs(args, 1);
            static_cast<void>(args[0].deref().asString());
            return Variant();
        }
        if (auto v = get(w::SelectionFind, "Find"))
            return *v;
        if (method(w::SelectionCollapse, 1) || method(w::SelectionPaste, 0) || method(w::SelectionInsertFile, 5) ||
            method(w::SelectionWholeStory, 0))
            return Variant();
        // Reports the whole requested count as moved, as if the text never ended.
        if (method(w::SelectionMoveRight, 3))
            return Variant::I4(static_cast<std::int32_t>(args[1].toInteger()));
    } else if (t == "Find") {
        // The search is reported as successful each time; a test that needs a miss scripts this
        // member with On.
        if (method(w::FindExecute, 15))
            return Variant::Bool(true);
    }
    NoMember(n, id);
}

// Writes one argument as the log shows it, with "&" in front when it was passed by reference: a
// referenced I4 of 5 becomes "&I4 5". Objects appear by the name that Record kept, because their
// value was dropped there.
std::string RecordedArg::str() const
{
    std::string text = byRef ? "&" : "";
    switch (type) {
    case VarType::Empty:
        return text + "Empty";
    case VarType::I4:
        return text + "I4 " + std::to_string(value.asI4());
    case VarType::UI4:
        return text + "UI4 " + std::to_string(value.asUI4());
    case VarType::Bool:
        return text + "Bool " + std::to_string(value.asI4());
    case VarType::BStr:
        return text + "Str \"" + value.asString() + "\"";
    case VarType::Dispatch:
        return text + "Obj " + object;
    case VarType::Error:
        // An omitted optional argument is an error value too, and is told apart so that it reads
        // "Missing" and not as a code.
        return text + (value.isMissing() ? std::string("Missing") : "Err " + Hex(value.asI4()));
    default:
        break;
    }
    // Nine and seventeen significant digits are enough to tell any two floats or doubles apart, so
    // different values never share a log line. The price is that an R8 of 0.1 reads "R8
    // 0.10000000000000001".
    char number[40];
    if (type == VarType::R4)
        std::snprintf(number, sizeof number, "R4 %.9g", static_cast<double>(value.asR4()));
    else if (type == VarType::R8)
        std::snprintf(number, sizeof number, "R8 %.17g", value.asR8());
    else if (type == VarType::Date)
        std::snprintf(number, sizeof number, "Date %.17g", value.asR8());
    else
        std::snprintf(number, sizeof number, "VT %u", static_cast<unsigned>(type));
    return text + number;
}

// Gives the form that tests compare, such as "call Range#2.0x102(I4 5, Missing)" for a method that
// has no name in the table.
std::string RecordedCall::str() const
{
    const char* verb = kind == InvokeKind::PropertyGet ? "get" : kind == InvokeKind::PropertyPut ? "put" : "call";
    std::string text = std::string(verb) + " " + object + "." + member + "(";
    for (std::size_t i = 0; i < args.size(); ++i)
        text += (i ? ", " : "") + args[i].str();
    return text + ")";
}

// The Impl has to be made as a shared_ptr, since Hand calls shared_from_this on it.
RecordingServer::RecordingServer() : m_impl(std::make_shared<Impl>()) {}
RecordingServer::~RecordingServer() = default;

// One function for the whole process, so it applies to all recording servers. It is made at first
// use and is empty until set, in which case StartApplication returns the plain Handle.
std::function<std::shared_ptr<office::Dispatch>(std::shared_ptr<office::Dispatch>)>& ApplicationTransport()
{
    static std::function<std::shared_ptr<office::Dispatch>(std::shared_ptr<office::Dispatch>)> transport;
    return transport;
}

void RecordingServer::ServeApplicationsThrough(Transport transport) { ApplicationTransport() = std::move(transport); }

void RecordingServer::RegisterIn(office::OfficeServers& servers)
{
    Register(servers, "Excel.Application");
    Register(servers, "Word.Application");
}

void RecordingServer::Register(office::OfficeServers& servers, const std::string& progId)
{
    // The registry gets a weak reference, so a factory left in it does not keep the Impl alive;
    // once that is gone, the factory returns null.
    std::weak_ptr<Impl> impl = m_impl;
    servers.Register(progId, [impl, progId]() -> std::shared_ptr<office::Dispatch> {
        auto live = impl.lock();
        return live ? live->StartApplication(progId) : nullptr;
    });
}

// Starts an application directly, without a registry, but with the same log entry and transport.
std::shared_ptr<office::Dispatch> RecordingServer::Start(const std::string& progId)
{
    return m_impl->StartApplication(progId);
}

// Holds one fault per index; setting another for the same index replaces it.
void RecordingServer::FailAt(std::size_t index, Fault fault) { m_impl->faultsAt[index] = std::move(fault); }

void RecordingServer::FailOn(const std::string& object, DispId id, InvokeKind kind, Fault fault, int occurrence)
{
    m_impl->faultRules.push_back({object, id, kind, std::move(fault), occurrence});
}

void RecordingServer::On(const std::string& object, DispId id, InvokeKind kind, Handler handler)
{
    m_impl->scripts.push_back({object, id, kind, std::move(handler)});
}

// The column is copied when the workbook is opened, so preparing the name again affects later
// opens only.
void RecordingServer::PrepareWorkbook(const std::string& filename, Column columnA)
{
    m_impl->workbookFiles[filename] = std::move(columnA);
}

void RecordingServer::Note(const std::string& text) { m_impl->events.push_back({RecordedEvent::Note, "note " + text}); }

const std::vector<RecordedCall>& RecordingServer::calls() const { return m_impl->calls; }

std::vector<std::string> RecordingServer::callStrings() const
{
    std::vector<std::string> out;
    for (const auto& call : m_impl->calls)
        out.push_back(call.str());
    return out;
}

const std::vector<RecordedEvent>& RecordingServer::events() const { return m_impl->events; }

std::vector<std::string> RecordingServer::eventStrings() const
{
    std::vector<std::string> out;
    for (const auto& event : m_impl->events)
        out.push_back(event.text);
    return out;
}

// The object may be a type or a single node's name, as with fault rules and scripts. Faulted and
// scripted calls are included.
std::vector<RecordedCall> RecordingServer::callsOf(const std::string& object, DispId id, InvokeKind kind) const
{
    std::vector<RecordedCall> out;
    for (const auto& call : m_impl->calls)
        if (call.id == id && call.kind == kind && (call.object == object || call.type == object))
            out.push_back(call);
    return out;
}

namespace {
// Finds released objects as well, since nodes are never removed. An unknown name gives null, which
// the queries below answer with an empty value, zero or false.
const Node* Find(const RecordingServer::Impl& impl, const std::string& name)
{
    auto it = impl.nodes.find(name);
    return it == impl.nodes.end() ? nullptr : it->second.get();
}
} // namespace

// Row and column are counted from the sheet's A1. The name of a range works as well, because it
// shares the sheet, and its own origin is not applied.
Variant RecordingServer::Cell(const std::string& worksheet, std::uint32_t row, std::uint32_t column) const
{
    const Node* node = Find(*m_impl, worksheet);
    if (!node || !node->sheet)
        return {};
    auto it = node->sheet->cells.find({row, column});
    return it == node->sheet->cells.end() ? Variant() : it->second;
}

// Counts the cells that were written, including those that were given an Empty value.
std::size_t RecordingServer::CellCount(const std::string& worksheet) const
{
    const Node* node = Find(*m_impl, worksheet);
    return node && node->sheet ? node->sheet->cells.size() : 0;
}

std::string RecordingServer::SheetName(const std::string& worksheet) const
{
    const Node* node = Find(*m_impl, worksheet);
    return node && node->sheet ? node->sheet->name : std::string();
}

bool RecordingServer::IsClosed(const std::string& object) const
{
    const Node* node = Find(*m_impl, object);
    return node && node->closed;
}

bool RecordingServer::HasQuit(const std::string& application) const
{
    const Node* node = Find(*m_impl, application);
    return node && node->quit;
}

// Empty for an unknown object as well as for one whose property was never put.
std::optional<bool> RecordingServer::Visible(const std::string& object) const
{
    const Node* node = Find(*m_impl, object);
    return node ? node->visible : std::nullopt;
}

// Lists the names in the order of creation, whether or not the objects have been released.
std::vector<std::string> RecordingServer::ObjectsOf(const std::string& type) const
{
    std::vector<std::string> out;
    for (const auto& name : m_impl->order)
        if (m_impl->nodes.at(name)->type == type)
            out.push_back(name);
    return out;
}

} // namespace pelmatic::testsupport
