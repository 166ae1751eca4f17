#include "ooxml/sheet/ChartPart.h"

#include "ooxml/package/Xml.h"
#include "ooxml/sheet/ChartPoints.h"
#include "ooxml/sheet/SheetPart.h"
#include "ooxml/sheet/Workbook.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace pelmatic::ooxml {
namespace {

constexpr const char* ChartNs = "http://schemas.openxmlformats.org/drawingml/2006/chart";

/// Returns the prefix the document binds to the chart namespace ("c" in what Excel and we write).
std::string ChartPrefix(const pugi::xml_node& root)
{
    for (pugi::xml_attribute a : root.attributes()) {
        const std::string_view name = a.name();
        if (name.starts_with("xmlns:") && std::string_view(a.value()) == ChartNs)
            return std::string(name.substr(6));
    }
    return "c";
}

std::string Q(const std::string& prefix, const char* local)
{
    return prefix.empty() ? local : prefix + ":" + local;
}

pugi::xml_node ChildByLocal(pugi::xml_node parent, std::string_view local)
{
    for (pugi::xml_node c : parent.children())
        if (LocalName(c.name()) == local)
            return c;
    return {};
}

void CollectSeries(pugi::xml_node node, std::vector<pugi::xml_node>& out)
{
    // Series sit in the plot nodes of c:plotArea (c:lineChart, c:barChart, ...), in document order.
    pugi::xml_node chart = ChildByLocal(node, "chart");
    pugi::xml_node plotArea = ChildByLocal(chart, "plotArea");
    for (pugi::xml_node plot : plotArea.children())
        for (pugi::xml_node ser : plot.children())
            if (LocalName(ser.name()) == "ser")
                out.push_back(ser);
}

/// The local names of a series' values and of what they are plotted against.
struct SeriesSources {
    const char* values;
    const char* against;
};

/// Returns c:val and c:cat for a series of categories; a scatter or bubble series plots c:yVal against
/// c:xVal on two value axes.
SeriesSources SourcesOf(pugi::xml_node ser)
{
    const auto plot = LocalName(ser.parent().name());
    if (plot == "scatterChart" || plot == "bubbleChart")
        return {"yVal", "xVal"};
    return {"val", "cat"};
}

std::uint64_t CellCount(const CellBlock& block)
{
    return static_cast<std::uint64_t>(block.lastRow - block.firstRow + 1) * (block.lastColumn - block.firstColumn + 1);
}

/// Returns the sheet of `block`, or null when the workbook has none of its name or the block is larger
/// than a series may be.
const Worksheet* BlockSheet(const CellBlock& block, const Workbook& book)
{
    if (CellCount(block) > ChartPart::MaxPoints)
        return nullptr;
    const Worksheet* sheet = nullptr;
    for (const auto& s : book.Sheets())
        if (s->Name() == block.sheet)
            sheet = s.get();
    return sheet;
}

/// Returns the numbers of a block, one per cell in reading order; nullopt where a cell holds no number.
/// `found` is false when the sheet is not in the workbook or the block is larger than a series may be.
std::vector<std::optional<double>> BlockNumbers(const CellBlock& block, const Workbook& book, bool& found)
{
    std::vector<std::optional<double>> values;
    const Worksheet* sheet = BlockSheet(block, book);
    found = sheet != nullptr;
    if (!sheet)
        return values;
    values.reserve(CellCount(block));
    // The cells are stored in reading order, so the block's cells are met in one walk forward: a few
    // steps to the next cell of a row, a search over what lies between rows.
    const auto& cells = sheet->Cells();
    const auto byKey = [](const Worksheet::Entry& e, std::uint64_t k) { return e.key < k; };
    auto at = cells.begin();
    for (std::uint32_t r = block.firstRow; r <= block.lastRow; ++r) {
        for (std::uint32_t c = block.firstColumn; c <= block.lastColumn; ++c) {
            const std::uint64_t key = Worksheet::Key(r, c);
            for (int step = 0; step < 8 && at != cells.end() && at->key < key; ++step)
                ++at;
            if (at != cells.end() && at->key < key)
                at = std::lower_bound(at, cells.end(), key, byKey);
            const Cell* cell = at != cells.end() && at->key == key ? &at->cell : nullptr;
            if (cell && (cell->kind == CellKind::Number || cell->kind == CellKind::Date) && std::isfinite(cell->number))
                values.emplace_back(cell->number);
            else
                values.emplace_back(std::nullopt);
        }
    }
    return values;
}

/// Returns the format code of a numCache (General when it has none).
std::string FormatCodeOf(pugi::xml_node cache)
{
    if (pugi::xml_node fc = ChildByLocal(cache, "formatCode"))
        return fc.text().get();
    return "General";
}

/// Appends to `parent` a cache or literal element `name` with its format code and point count; its
/// points follow as its last children.
pugi::xml_node AppendPointList(pugi::xml_node parent, const std::string& p, const char* name,
                               const std::string& formatCode, std::size_t count)
{
    pugi::xml_node list = parent.append_child(Q(p, name).c_str());
    list.append_child(Q(p, "formatCode").c_str()).text().set(formatCode.c_str());
    list.append_child(Q(p, "ptCount").c_str()).append_attribute("val") = static_cast<unsigned long long>(count);
    return list;
}

/// Makes a scheme colour explicit with the colours of the default Office theme.
const char* SchemeRgb(std::string_view scheme)
{
    static const std::pair<const char*, const char*> table[] = {
        {"accent1", "4472C4"}, {"accent2", "ED7D31"}, {"accent3", "A5A5A5"}, {"accent4", "FFC000"},
        {"accent5", "5B9BD5"}, {"accent6", "70AD47"}, {"tx1", "000000"},     {"dk1", "000000"},
        {"bg1", "FFFFFF"},     {"lt1", "FFFFFF"},     {"tx2", "44546A"},     {"dk2", "44546A"},
        {"bg2", "E7E6E6"},     {"lt2", "E7E6E6"},     {"hlink", "0563C1"},   {"folHlink", "954F72"},
        {"phClr", "4472C4"}};
    for (const auto& [name, rgb] : table)
        if (scheme == name)
            return rgb;
    return "000000";
}

using FilledPointsList = std::vector<const ChartPart::FilledPoints*>;

/// What the self-contained copy of a chart changes, decided on the chart before it is copied: the
/// caches refreshed from the workbook and the point lists added, whose points are kept as markup.
struct CopyPlan {
    /// A c:numRef whose cache is replaced.
    struct Refresh {
        const void* numRef;
        std::size_t count;
        std::size_t points;
    };
    /// A series without categories or x values: `against` is added before its values `val`.
    struct Numbering {
        const void* val;
        std::size_t count;
        std::size_t points;
    };
    std::string p;
    std::vector<Refresh> refreshes;
    std::vector<Numbering> numberings;
    std::vector<const char*> againstNames;
    /// The points Series.Values gave each series, which the chart holds as markers until written out.
    const std::map<std::size_t, ChartPart::FilledPoints>* pending = nullptr;
    /// The points of each marker: written for this copy (kept in `written`) or reused.
    std::vector<const std::string*> points;
    std::deque<std::string> written;

    /// Adds the points of a new marker and returns its number.
    std::size_t AddPoints(const std::string* reused, std::string&& fresh)
    {
        if (!reused) {
            written.push_back(std::move(fresh));
            reused = &written.back();
        }
        points.push_back(reused);
        return points.size() - 1;
    }
};

/// Plans the refresh of the caches of a c:numRef data source from the workbook, where it resolves.
/// Returns the number of points of the refreshed cache, or nullopt when it is left as it was.
std::optional<std::size_t> PlanRefresh(pugi::xml_node source, const Workbook& book, const FilledPointsList& filled,
                                       CopyPlan& plan)
{
    std::optional<std::size_t> count;
    for (pugi::xml_node ref : source.children()) {
        const auto local = LocalName(ref.name());
        if (local != "numRef" && local != "strRef")
            continue;
        CellBlock block;
        if (!ParseBlockFormula(ChildByLocal(ref, "f").text().get(), block))
            continue;
        bool found = false;
        const auto numbers = BlockNumbers(block, book, found);
        if (!found)
            continue; // leave the cache the file came with
        // Text categories keep their cached texts.
        if (local != "numRef")
            continue;
        const auto same = std::find_if(filled.begin(), filled.end(), [&](const auto* f) {
            return f->prefix == plan.p && SameNumbers(f->values, numbers);
        });
        std::string points;
        if (same == filled.end())
            AppendValuePoints(points, plan.p, numbers);
        const std::size_t marker = plan.AddPoints(same != filled.end() ? &(*same)->points : nullptr, std::move(points));
        plan.refreshes.push_back({ref.internal_object(), numbers.size(), marker});
        count = numbers.size();
    }
    return count;
}

bool IsRelationshipAttribute(std::string_view name)
{
    return name == "r:id" || name == "r:embed" || name == "r:link" || name == "r:pict";
}

/// Returns the points that marker `pi` of the chart itself stands for, or null for none.
const std::string* PendingPoints(const CopyPlan& plan, pugi::xml_node pi)
{
    const auto number = MarkerNumber(pi);
    if (!plan.pending || !number)
        return nullptr;
    const auto found = plan.pending->find(*number);
    return found == plan.pending->end() ? nullptr : &found->second.points;
}

/// Copies element `src` to the end of `parent` as the self-contained copy has it: scheme colours
/// explicit, no element or attribute that refers to another part, and the caches of `plan` in place.
void CopyElement(pugi::xml_node parent, pugi::xml_node src, CopyPlan& plan)
{
    const std::string_view name = src.name();
    const auto local = LocalName(src.name());
    pugi::xml_node out;
    if (local == "schemeClr") {
        const std::string prefix(name.substr(0, name.size() - local.size()));
        out = parent.append_child((prefix + "srgbClr").c_str());
    } else {
        out = parent.append_child(src.name());
    }
    for (pugi::xml_attribute a : src.attributes()) {
        if (IsRelationshipAttribute(a.name()))
            continue;
        if (local == "schemeClr" && std::string_view(a.name()) == "val")
            out.append_attribute("val") = SchemeRgb(a.value());
        else
            out.append_attribute(a.name()) = a.value();
    }

    const CopyPlan::Refresh* refresh = nullptr;
    for (const auto& r : plan.refreshes)
        if (r.numRef == src.internal_object())
            refresh = &r;
    pugi::xml_node oldCache = refresh ? ChildByLocal(src, "numCache") : pugi::xml_node();

    for (pugi::xml_node child : src.children()) {
        if (child.type() != pugi::node_element) {
            if (child.type() != pugi::node_pi || std::string_view(child.name()) != PointsMarker)
                out.append_copy(child);
            else if (const auto* points = PendingPoints(plan, child))
                AppendMarker(out, plan.AddPoints(points, {}));
            continue;
        }
        if (child == oldCache)
            continue;
        const auto childLocal = LocalName(child.name());
        if (childLocal == "externalData" || childLocal == "userShapes" || childLocal == "clrMapOvr")
            continue;
        for (std::size_t i = 0; i < plan.numberings.size(); ++i) {
            const auto& n = plan.numberings[i];
            if (n.val != child.internal_object())
                continue;
            pugi::xml_node against = out.append_child(Q(plan.p, plan.againstNames[i]).c_str());
            AppendMarker(AppendPointList(against, plan.p, "numLit", "General", n.count), n.points);
        }
        CopyElement(out, child, plan);
    }
    if (refresh)
        AppendMarker(AppendPointList(out, plan.p, "numCache", oldCache ? FormatCodeOf(oldCache) : "General",
                                     refresh->count),
                     refresh->points);
}

std::size_t PointCount(pugi::xml_node val)
{
    for (pugi::xml_node ref : val.children())
        for (pugi::xml_node cache : ref.children())
            if (pugi::xml_node count = ChildByLocal(cache, "ptCount"))
                return count.attribute("val").as_ullong();
    if (pugi::xml_node lit = ChildByLocal(val, "numLit"))
        if (pugi::xml_node count = ChildByLocal(lit, "ptCount"))
            return count.attribute("val").as_ullong();
    return 0;
}

std::string QuoteSheet(const std::string& name)
{
    std::string out = "'";
    for (char c : name) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    return out + "'";
}

/// Returns the first child of `ser` that follows its values (c:smooth, c:shape, the bubble sizes or the
/// extensions), or none.
pugi::xml_node FirstAfterValues(pugi::xml_node ser)
{
    for (pugi::xml_node c : ser.children()) {
        const auto l = LocalName(c.name());
        if (l == "smooth" || l == "shape" || l == "extLst" || l == "bubble3D" || l == "bubbleSize")
            return c;
    }
    return {};
}

pugi::xml_node InsertSource(pugi::xml_node ser, const std::string& name, pugi::xml_node before)
{
    return before ? ser.insert_child_before(name.c_str(), before) : ser.append_child(name.c_str());
}

/// Empties `source` and makes it refer to `block`; returns its c:numRef.
pugi::xml_node ReferTo(pugi::xml_node source, const std::string& p, const CellBlock& block)
{
    while (source.first_child())
        source.remove_child(source.first_child());
    pugi::xml_node numRef = source.append_child(Q(p, "numRef").c_str());
    numRef.append_child(Q(p, "f").c_str()).text().set(BlockFormula(block).c_str());
    return numRef;
}

} // namespace

std::string BlockFormula(const CellBlock& block)
{
    auto abs = [](std::uint32_t row, std::uint32_t column) {
        const std::string ref = CellReference(row, column);
        const auto digit = ref.find_first_of("0123456789");
        return "$" + ref.substr(0, digit) + "$" + ref.substr(digit);
    };
    std::string f = QuoteSheet(block.sheet) + "!" + abs(block.firstRow, block.firstColumn);
    if (block.lastRow != block.firstRow || block.lastColumn != block.firstColumn)
        f += ":" + abs(block.lastRow, block.lastColumn);
    return f;
}

bool ParseBlockFormula(std::string_view formula, CellBlock& block)
{
    std::size_t i = 0;
    std::string sheet;
    if (!formula.empty() && formula[0] == '(')
        return false; // a union of blocks
    if (!formula.empty() && formula[0] == '\'') {
        for (i = 1; i < formula.size(); ++i) {
            if (formula[i] == '\'') {
                if (i + 1 < formula.size() && formula[i + 1] == '\'') {
                    sheet += '\'';
                    ++i;
                } else {
                    break;
                }
            } else {
                sheet += formula[i];
            }
        }
        if (i >= formula.size())
            return false;
        ++i;
    } else {
        const auto bang = formula.find('!');
        if (bang == std::string_view::npos)
            return false;
        sheet = std::string(formula.substr(0, bang));
        i = bang;
    }
    if (i >= formula.size() || formula[i] != '!')
        return false;
    const std::string_view range = formula.substr(i + 1);
    const auto colon = range.find(':');
    CellBlock b;
    b.sheet = sheet;
    if (!ParseCellReference(range.substr(0, colon), b.firstRow, b.firstColumn))
        return false;
    if (colon == std::string_view::npos) {
        b.lastRow = b.firstRow;
        b.lastColumn = b.firstColumn;
    } else if (!ParseCellReference(range.substr(colon + 1), b.lastRow, b.lastColumn)) {
        return false;
    }
    if (b.lastRow < b.firstRow)
        std::swap(b.lastRow, b.firstRow);
    if (b.lastColumn < b.firstColumn)
        std::swap(b.lastColumn, b.firstColumn);
    block = b;
    return true;
}

ChartPart::ChartPart(const std::string& bytes, const std::string& origin)
{
    LoadXml(m_doc, bytes, origin);
    if (LocalName(m_doc.document_element().name()) != "chartSpace")
        throw PackageError(origin + ": часть не является диаграммой");
}

std::size_t ChartPart::SeriesCount() const
{
    std::vector<pugi::xml_node> series;
    CollectSeries(m_doc.document_element(), series);
    return series.size();
}

pugi::xml_node ChartPart::Series(std::size_t index) const
{
    std::vector<pugi::xml_node> series;
    CollectSeries(m_doc.document_element(), series);
    if (index >= series.size())
        throw std::out_of_range("no such series");
    return series[index];
}

pugi::xml_node ChartPart::Axis(int type, int group) const
{
    if (type < 1 || type > 2 || group < 1 || group > 2)
        return {};
    // The axes of a group are those of its plots (c:lineChart, c:scatterChart, ...), named by their c:axId
    // in the order category (or x), value: the primary group's are the first plot's, the secondary
    // group's those of the first plot with other axes.
    const pugi::xml_node plotArea = ChildByLocal(ChildByLocal(m_doc.document_element(), "chart"), "plotArea");
    std::vector<std::string> primary;
    for (pugi::xml_node plot : plotArea.children()) {
        std::vector<std::string> ids;
        for (pugi::xml_node child : plot.children())
            if (LocalName(child.name()) == "axId")
                ids.emplace_back(child.attribute("val").value());
        if (ids.size() < 2)
            continue;
        if (primary.empty())
            primary = ids;
        else if (ids == primary)
            continue;
        if (group == 1 || ids != primary) {
            const std::string& id = ids[static_cast<std::size_t>(type - 1)];
            for (pugi::xml_node axis : plotArea.children()) {
                const auto local = LocalName(axis.name());
                if ((local == "catAx" || local == "valAx" || local == "dateAx" || local == "serAx") &&
                    ChildByLocal(axis, "axId").attribute("val").value() == id)
                    return axis;
            }
            return {};
        }
    }
    return {};
}

bool ChartPart::HasAxis(int type, int group) const { return !Axis(type, group).empty(); }

bool ChartPart::SetAxisScale(int type, int group, bool maximum, double value)
{
    pugi::xml_node axis = Axis(type, group);
    const auto local = LocalName(axis.name());
    if (axis.empty() || (local != "valAx" && local != "dateAx") || !std::isfinite(value))
        return false;
    const std::string p = ChartPrefix(m_doc.document_element());
    pugi::xml_node scaling = ChildByLocal(axis, "scaling");
    if (!scaling)
        scaling = axis.insert_child_after(Q(p, "scaling").c_str(), ChildByLocal(axis, "axId"));
    // c:scaling holds c:logBase, c:orientation, c:max, c:min and c:extLst in this order.
    const char* bound = maximum ? "max" : "min";
    if (pugi::xml_node old = ChildByLocal(scaling, bound))
        scaling.remove_child(old);
    pugi::xml_node before;
    for (pugi::xml_node child : scaling.children()) {
        const auto name = LocalName(child.name());
        if (name == "logBase" || name == "orientation" || (!maximum && name == "max"))
            before = child;
    }
    pugi::xml_node node = before ? scaling.insert_child_after(Q(p, bound).c_str(), before)
                                 : scaling.prepend_child(Q(p, bound).c_str());
    char text[32];
    *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
    node.append_attribute("val") = text;
    return true;
}

std::string ChartPart::SeriesValuesFormula(std::size_t index) const
{
    const pugi::xml_node ser = Series(index);
    pugi::xml_node val = ChildByLocal(ser, SourcesOf(ser).values);
    return ChildByLocal(ChildByLocal(val, "numRef"), "f").text().get();
}

void ChartPart::DeleteSeries(std::size_t index)
{
    pugi::xml_node ser = Series(index);
    ser.parent().remove_child(ser);
    std::map<std::size_t, FilledPoints> filled;
    for (auto& [i, points] : m_filled)
        if (i != index)
            filled.emplace(i > index ? i - 1 : i, std::move(points));
    m_filled = std::move(filled);
}

void ChartPart::SetSeriesValues(std::size_t index, const CellBlock& block, const Workbook& book)
{
    if (CellCount(block) > MaxPoints)
        throw std::length_error("too many points");
    pugi::xml_node ser = Series(index);
    const std::string p = ChartPrefix(m_doc.document_element());
    const char* valuesName = SourcesOf(ser).values;
    pugi::xml_node val = ChildByLocal(ser, valuesName);
    // The values follow c:cat or c:xVal (or c:tx and the formatting before it) and precede c:smooth,
    // the bubble sizes and the extensions.
    if (!val)
        val = InsertSource(ser, Q(p, valuesName), FirstAfterValues(ser));
    pugi::xml_node numRef = ReferTo(val, p, block);
    // The cache's points wait as markup behind a marker until the chart is written out or copied.
    bool found = false;
    auto numbers = BlockNumbers(block, book, found);
    AppendMarker(AppendPointList(numRef, p, "numCache", "General", numbers.size()), index);
    std::string points;
    AppendValuePoints(points, p, numbers);
    m_filled[index] = {std::move(numbers), p, std::move(points)};
}

void ChartPart::SetSeriesXValues(std::size_t index, const CellBlock& block, const Workbook& book)
{
    if (CellCount(block) > MaxPoints)
        throw std::length_error("too many points");
    pugi::xml_node ser = Series(index);
    const std::string p = ChartPrefix(m_doc.document_element());
    const SeriesSources names = SourcesOf(ser);
    pugi::xml_node against = ChildByLocal(ser, names.against);
    // The categories or x values precede the values, or what follows the values when there are none.
    if (!against) {
        pugi::xml_node before = ChildByLocal(ser, names.values);
        against = InsertSource(ser, Q(p, names.against), before ? before : FirstAfterValues(ser));
    }
    pugi::xml_node numRef = ReferTo(against, p, block);
    // Only the count goes in now: the points are written when the chart is copied.
    AppendPointList(numRef, p, "numCache", "General", BlockSheet(block, book) ? CellCount(block) : 0);
}

std::string ChartPart::StandaloneXml(const Workbook& book) const
{
    // The copy is made in one pass over the chart with its new caches decided beforehand; their points,
    // thousands for a long record, are written as text rather than as elements and put in place once
    // the copy is serialised.
    const pugi::xml_node root = m_doc.document_element();
    CopyPlan plan;
    plan.p = ChartPrefix(root);
    plan.pending = &m_filled;
    FilledPointsList filled;
    for (const auto& [index, points] : m_filled)
        filled.push_back(&points);
    std::vector<pugi::xml_node> series;
    CollectSeries(root, series);
    for (pugi::xml_node ser : series) {
        const SeriesSources names = SourcesOf(ser);
        pugi::xml_node val = ChildByLocal(ser, names.values);
        std::optional<std::size_t> valCount;
        if (val)
            valCount = PlanRefresh(val, book, filled, plan);
        if (pugi::xml_node cat = ChildByLocal(ser, names.against)) {
            PlanRefresh(cat, book, filled, plan);
        } else if (val) {
            // Points numbered 1..N, as Excel plots a series that has no categories or x values. A count
            // read from the file is bounded like a series.
            const std::size_t n = std::min<std::size_t>(valCount ? *valCount : PointCount(val), ChartPart::MaxPoints);
            std::string points;
            AppendCountingPoints(points, plan.p, n);
            plan.numberings.push_back({val.internal_object(), n, plan.AddPoints(nullptr, std::move(points))});
            plan.againstNames.push_back(names.against);
        }
    }

    pugi::xml_document copy;
    for (pugi::xml_node child : m_doc.children()) {
        if (child.type() == pugi::node_element)
            CopyElement(copy, child, plan);
        else if (child.type() != pugi::node_pi || std::string_view(child.name()) != PointsMarker)
            copy.append_copy(child);
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    if (!SplicePoints(WriteTree(copy), plan.points, xml)) {
        ExpandMarkers(copy, plan.points);
        xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + WriteTree(copy);
    }
    return xml;
}

std::string ChartPart::Xml() const
{
    CopyPlan plan;
    plan.pending = &m_filled;
    if (!m_filled.empty()) {
        plan.points.assign(m_filled.rbegin()->first + 1, nullptr);
        for (const auto& [index, filled] : m_filled)
            plan.points[index] = &filled.points;
    }
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    if (SplicePoints(WriteTree(m_doc), plan.points, xml))
        return xml;
    pugi::xml_document copy;
    copy.reset(m_doc);
    ExpandMarkers(copy, plan.points);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" + WriteTree(copy);
}

} // namespace pelmatic::ooxml
