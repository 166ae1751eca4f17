#include "ooxml/sheet/ChartPart.h"

#include "ooxml/package/Xml.h"
#include "ooxml/sheet/SheetPart.h"
#include "ooxml/sheet/Workbook.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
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

/// Returns the numbers of a block, one per cell in reading order; nullopt where a cell holds no number.
/// `found` is false when the sheet is not in the workbook or the block is larger than a series may be.
std::vector<std::optional<double>> BlockNumbers(const CellBlock& block, const Workbook& book, bool& found)
{
    std::vector<std::optional<double>> values;
    found = false;
    if (CellCount(block) > ChartPart::MaxPoints)
        return values;
    const Worksheet* sheet = nullptr;
    for (const auto& s : book.Sheets())
        if (s->Name() == block.sheet)
            sheet = s.get();
    if (!sheet)
        return values;
    found = true;
    for (std::uint32_t r = block.firstRow; r <= block.lastRow; ++r) {
        for (std::uint32_t c = block.firstColumn; c <= block.lastColumn; ++c) {
            const Cell* cell = sheet->Find(r, c);
            if (cell && (cell->kind == CellKind::Number || cell->kind == CellKind::Date) && std::isfinite(cell->number))
                values.emplace_back(cell->number);
            else
                values.emplace_back(std::nullopt);
        }
    }
    return values;
}

void FillNumCache(pugi::xml_node numRef, const std::string& p, const std::vector<std::optional<double>>& values)
{
    pugi::xml_node cache = ChildByLocal(numRef, "numCache");
    std::string formatCode = "General";
    if (cache) {
        if (pugi::xml_node fc = ChildByLocal(cache, "formatCode"))
            formatCode = fc.text().get();
        numRef.remove_child(cache);
    }
    cache = numRef.append_child(Q(p, "numCache").c_str());
    cache.append_child(Q(p, "formatCode").c_str()).text().set(formatCode.c_str());
    cache.append_child(Q(p, "ptCount").c_str()).append_attribute("val") = static_cast<unsigned long long>(values.size());
    std::string number;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        pugi::xml_node pt = cache.append_child(Q(p, "pt").c_str());
        pt.append_attribute("idx") = static_cast<unsigned long long>(i);
        number.clear();
        SheetPart::AppendNumber(number, *values[i]);
        pt.append_child(Q(p, "v").c_str()).text().set(number.c_str());
    }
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

void MakeColoursExplicit(pugi::xml_node node)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (LocalName(child.name()) == "schemeClr") {
            const std::string_view n = child.name();
            const std::string prefix(n.substr(0, n.size() - std::string_view("schemeClr").size()));
            const std::string rgb = SchemeRgb(child.attribute("val").value());
            child.set_name((prefix + "srgbClr").c_str());
            child.attribute("val").set_value(rgb.c_str());
        }
        MakeColoursExplicit(child);
    }
}

void RemoveRelationshipReferences(pugi::xml_node node)
{
    for (pugi::xml_node child = node.first_child(); child;) {
        pugi::xml_node next = child.next_sibling();
        const auto local = LocalName(child.name());
        if (local == "externalData" || local == "userShapes" || local == "clrMapOvr")
            node.remove_child(child);
        else
            RemoveRelationshipReferences(child);
        child = next;
    }
    for (pugi::xml_attribute a = node.first_attribute(); a;) {
        pugi::xml_attribute next = a.next_attribute();
        const std::string_view name = a.name();
        if (name == "r:id" || name == "r:embed" || name == "r:link" || name == "r:pict")
            node.remove_attribute(a);
        a = next;
    }
}

/// Fills the cache of a c:numRef or c:strRef data source from the workbook, when it can be resolved.
void RefreshSource(pugi::xml_node source, const std::string& p, const Workbook& book)
{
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
        if (local == "numRef") {
            FillNumCache(ref, p, numbers);
        } else {
            // Text categories: keep the cached texts unless cells of the sheet give numbers.
            (void)numbers;
        }
    }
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

std::string ChartPart::SeriesValuesFormula(std::size_t index) const
{
    const pugi::xml_node ser = Series(index);
    pugi::xml_node val = ChildByLocal(ser, SourcesOf(ser).values);
    return ChildByLocal(ChildByLocal(val, "numRef"), "f").text().get();
}

void ChartPart::SetSeriesValues(std::size_t index, const CellBlock& block, const Workbook& book)
{
    if (CellCount(block) > MaxPoints)
        throw std::length_error("too many points");
    pugi::xml_node ser = Series(index);
    const std::string p = ChartPrefix(m_doc.document_element());
    const char* valuesName = SourcesOf(ser).values;
    pugi::xml_node val = ChildByLocal(ser, valuesName);
    if (!val) {
        // The values follow c:cat or c:xVal (or c:tx and the formatting before it) and precede c:smooth,
        // the bubble sizes and the extensions.
        pugi::xml_node before;
        for (pugi::xml_node c : ser.children()) {
            const auto l = LocalName(c.name());
            if (l == "smooth" || l == "shape" || l == "extLst" || l == "bubble3D" || l == "bubbleSize") {
                before = c;
                break;
            }
        }
        const std::string name = Q(p, valuesName);
        val = before ? ser.insert_child_before(name.c_str(), before) : ser.append_child(name.c_str());
    }
    while (val.first_child())
        val.remove_child(val.first_child());
    pugi::xml_node numRef = val.append_child(Q(p, "numRef").c_str());
    numRef.append_child(Q(p, "f").c_str()).text().set(BlockFormula(block).c_str());
    bool found = false;
    FillNumCache(numRef, p, BlockNumbers(block, book, found));
}

std::string ChartPart::StandaloneXml(const Workbook& book) const
{
    pugi::xml_document copy;
    copy.reset(m_doc);
    pugi::xml_node root = copy.document_element();
    const std::string p = ChartPrefix(root);
    std::vector<pugi::xml_node> series;
    CollectSeries(root, series);
    for (pugi::xml_node ser : series) {
        const SeriesSources names = SourcesOf(ser);
        pugi::xml_node val = ChildByLocal(ser, names.values);
        if (val)
            RefreshSource(val, p, book);
        pugi::xml_node cat = ChildByLocal(ser, names.against);
        if (cat) {
            RefreshSource(cat, p, book);
        } else if (val) {
            // Points numbered 1..N, as Excel plots a series that has no categories or x values. A count
            // read from the file is bounded like a series.
            const std::size_t n = std::min<std::size_t>(PointCount(val), ChartPart::MaxPoints);
            cat = ser.insert_child_before(Q(p, names.against).c_str(), val);
            pugi::xml_node lit = cat.append_child(Q(p, "numLit").c_str());
            lit.append_child(Q(p, "formatCode").c_str()).text().set("General");
            lit.append_child(Q(p, "ptCount").c_str()).append_attribute("val") = static_cast<unsigned long long>(n);
            for (std::size_t i = 0; i < n; ++i) {
                pugi::xml_node pt = lit.append_child(Q(p, "pt").c_str());
                pt.append_attribute("idx") = static_cast<unsigned long long>(i);
                pt.append_child(Q(p, "v").c_str()).text().set(static_cast<unsigned long long>(i + 1));
            }
        }
    }
    MakeColoursExplicit(root);
    RemoveRelationshipReferences(root);
    return SaveXml(copy);
}

std::string ChartPart::Xml() const
{
    return SaveXml(m_doc);
}

} // namespace pelmatic::ooxml
