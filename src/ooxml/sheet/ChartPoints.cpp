#include "ooxml/sheet/ChartPoints.h"

#include "ooxml/sheet/SheetPart.h"

#include <bit>
#include <charconv>
#include <stdexcept>
#include <string_view>

namespace pelmatic::ooxml {
namespace {

std::string Q(const std::string& prefix, const char* local)
{
    return prefix.empty() ? local : prefix + ":" + local;
}

} // namespace

void AppendValuePoints(std::string& out, const std::string& p, const std::vector<std::optional<double>>& values)
{
    const std::string pt = Q(p, "pt"), v = Q(p, "v");
    out.reserve(out.size() + values.size() * (2 * pt.size() + 2 * v.size() + 40));
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i])
            continue;
        out += '<';
        out += pt;
        out += " idx=\"";
        out += std::to_string(i);
        out += "\"><";
        out += v;
        out += '>';
        SheetPart::AppendNumber(out, *values[i]);
        out += "</";
        out += v;
        out += "></";
        out += pt;
        out += '>';
    }
}

void AppendCountingPoints(std::string& out, const std::string& p, std::size_t n)
{
    const std::string pt = Q(p, "pt"), v = Q(p, "v");
    out.reserve(out.size() + n * (2 * pt.size() + 2 * v.size() + 30));
    for (std::size_t i = 0; i < n; ++i) {
        out += '<';
        out += pt;
        out += " idx=\"";
        out += std::to_string(i);
        out += "\"><";
        out += v;
        out += '>';
        out += std::to_string(i + 1);
        out += "</";
        out += v;
        out += "></";
        out += pt;
        out += '>';
    }
}

void AppendMarkup(pugi::xml_node node, const std::string& markup)
{
    if (markup.empty())
        return;
    if (!node.append_buffer(markup.data(), markup.size(), pugi::parse_default | pugi::parse_ws_pcdata_single,
                            pugi::encoding_utf8))
        throw std::logic_error("chart cache markup did not parse");
}

bool SameNumbers(const std::vector<std::optional<double>>& a, const std::vector<std::optional<double>>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].has_value() != b[i].has_value())
            return false;
        if (a[i] && std::bit_cast<std::uint64_t>(*a[i]) != std::bit_cast<std::uint64_t>(*b[i]))
            return false;
    }
    return true;
}

void AppendMarker(pugi::xml_node list, std::size_t points)
{
    list.append_child(pugi::node_pi).set_name(PointsMarker);
    list.last_child().set_value(std::to_string(points).c_str());
}

std::optional<std::size_t> MarkerNumber(pugi::xml_node pi)
{
    const std::string_view value = pi.value();
    std::size_t number = 0;
    const auto [last, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || last != value.data() + value.size())
        return std::nullopt;
    return number;
}

std::string WriteTree(const pugi::xml_document& doc)
{
    struct Writer final : pugi::xml_writer {
        std::string out;
        void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
    } writer;
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.out);
}

bool SplicePoints(const std::string& tree, const std::vector<const std::string*>& points, std::string& out)
{
    const std::string start = std::string("<?") + PointsMarker + " ";
    std::vector<bool> placed(points.size(), false);
    std::size_t total = tree.size();
    for (const auto* p : points)
        total += p ? p->size() : 0;
    out.reserve(out.size() + total);
    std::size_t at = 0;
    for (std::size_t found = tree.find(start); found != std::string::npos; found = tree.find(start, at)) {
        const std::size_t end = tree.find("?>", found);
        if (end == std::string::npos)
            return false;
        std::size_t index = 0;
        const char* first = tree.data() + found + start.size();
        const auto [last, error] = std::from_chars(first, tree.data() + end, index);
        if (error != std::errc() || last != tree.data() + end || index >= placed.size() || placed[index] ||
            !points[index])
            return false;
        placed[index] = true;
        out.append(tree, at, found - at);
        out += *points[index];
        at = end + 2;
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (points[i] && !placed[i])
            return false;
    out.append(tree, at, std::string::npos);
    return true;
}

void ExpandMarkers(pugi::xml_node node, const std::vector<const std::string*>& points)
{
    for (pugi::xml_node child = node.first_child(); child;) {
        pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_pi && std::string_view(child.name()) == PointsMarker) {
            const auto number = MarkerNumber(child);
            if (number && *number < points.size() && points[*number])
                AppendMarkup(node, *points[*number]);
            node.remove_child(child);
        } else if (child.type() == pugi::node_element) {
            ExpandMarkers(child, points);
        }
        child = next;
    }
}

} // namespace pelmatic::ooxml
