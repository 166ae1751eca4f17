/*
 * Turns numbers into chart point markup and moves that markup in and out of a pugixml tree by way
 * of numbered markers. The two append functions for points produce text through one shared writer;
 * AppendMarker leaves a placeholder carrying an index into a caller's vector of such texts. A
 * placeholder is resolved in one of two ways: SplicePoints works on the text from WriteTree and
 * copies the points in unparsed, while ExpandMarkers parses them into real nodes. Splicing reports
 * failure on any mismatch, whereas expanding drops a marker it cannot resolve.
 */
#include "ooxml/sheet/ChartPoints.h"

#include "ooxml/sheet/SheetPart.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace pelmatic::ooxml {
namespace {

std::string Q(const std::string& prefix, const char* local)
{
    return prefix.empty() ? local : prefix + ":" + local;
}

} // namespace

namespace {

/// Writes c:pt elements with prefix `p`, each composed in a buffer and appended at once.
class PointWriter {
public:
    // Keeps a reference to `out`, so the string must outlive the writer. The fixed pieces are
    // built once here because they are the same for every point.
    PointWriter(std::string& out, const std::string& p)
        : m_out(out), m_open(Joined({"<", Q(p, "pt"), " idx=\""})), m_value(Joined({"\"><", Q(p, "v"), ">"})),
          m_close(Joined({"</", Q(p, "v"), "></", Q(p, "pt"), ">"}))
    {
    }
    /// Returns the bytes a point takes besides its index and number.
    std::size_t Markup() const { return m_open.size() + m_value.size() + m_close.size(); }
    template <typename Number>
    void Point(std::size_t index, Number number)
    {
        // A number takes at most 24 characters, an index 20.
        if (Markup() + 44 > sizeof m_buffer) {
            // Slow path for a long prefix, which occurs four times per point: a prefix of 1
            // character gives 31 bytes of markup and fits the buffer, while one of 31 gives 151,
            // and 151 + 44 exceeds 192.
            m_out += m_open;
            m_out += std::to_string(index);
            m_out += m_value;
            if constexpr (std::is_floating_point_v<Number>)
                SheetPart::AppendNumber(m_out, number);
            else
                m_out += std::to_string(number);
            m_out += m_close;
            return;
        }
        // No bounds or error checks are needed from here on, since the test above has reserved
        // room for the longest index and number.
        char* at = m_buffer;
        at = Put(at, m_open);
        at = std::to_chars(at, m_buffer + sizeof m_buffer, index).ptr;
        at = Put(at, m_value);
        at = std::to_chars(at, m_buffer + sizeof m_buffer, number).ptr;
        at = Put(at, m_close);
        m_out.append(m_buffer, at);
    }

private:
    static std::string Joined(std::initializer_list<std::string> pieces)
    {
        std::string out;
        for (const std::string& piece : pieces)
            out += piece;
        return out;
    }
    static char* Put(char* at, const std::string& text)
    {
        std::memcpy(at, text.data(), text.size());
        return at + text.size();
    }

    std::string& m_out;
    const std::string m_open, m_value, m_close;
    char m_buffer[192];
};

} // namespace

void AppendValuePoints(std::string& out, const std::string& p, const std::vector<std::optional<double>>& values)
{
    PointWriter writer(out, p);
    out.reserve(out.size() + values.size() * (writer.Markup() + 20));
    // The index counts skipped cells too: 5, empty, 7 yields points 0 and 2, so the gap stays
    // visible.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i])
            writer.Point(i, *values[i]);
}

void AppendCountingPoints(std::string& out, const std::string& p, std::size_t n)
{
    PointWriter writer(out, p);
    out.reserve(out.size() + n * (writer.Markup() + 10));
    for (std::size_t i = 0; i < n; ++i)
        writer.Point(i, i + 1);
}

void AppendMarkup(pugi::xml_node node, const std::string& markup)
{
    // pugixml reports an empty buffer as a parse failure, which would end in the throw below.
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
        // Comparing bits tells 0.0 from -0.0, which are written differently, and lets a NaN match
        // itself, which == would not.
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
    // The number must fill the whole value, so an empty value, "12x" or an overflowing number
    // gives nullopt.
    if (error != std::errc() || last != value.data() + value.size())
        return std::nullopt;
    return number;
}

std::string WriteTree(const pugi::xml_document& doc)
{
    struct Writer final : pugi::xml_writer {
        std::string out;
        // pugixml hands over the output in chunks, hence the append.
        void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
    } writer;
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    // A member is not moved implicitly on return, so without std::move the whole text would be
    // copied.
    return std::move(writer.out);
}

bool SplicePoints(const std::string& tree, const std::vector<const std::string*>& points, std::string& out)
{
    // The trailing space matches the way pugixml separates an instruction's name from its value.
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
        // Rejects a malformed number, an index out of range, a marker seen twice and a null entry;
        // with one entry in `points`, marker 1 fails.
        if (error != std::errc() || last != tree.data() + end || index >= placed.size() || placed[index] ||
            !points[index])
            return false;
        placed[index] = true;
        out.append(tree, at, found - at);
        out += *points[index];
        at = end + 2;
    }
    // Null entries need no marker, but any other entry left unplaced means its points would be
    // lost.
    for (std::size_t i = 0; i < placed.size(); ++i)
        if (points[i] && !placed[i])
            return false;
    out.append(tree, at, std::string::npos);
    return true;
}

void ExpandMarkers(pugi::xml_node node, const std::vector<const std::string*>& points)
{
    for (pugi::xml_node child = node.first_child(); child;) {
        // Taken before the node is changed, because removing `child` invalidates it.
        pugi::xml_node next = child.next_sibling();
        if (child.type() == pugi::node_pi && std::string_view(child.name()) == PointsMarker) {
            const auto number = MarkerNumber(child);
            // The points go to the end of `node`, not to the marker's position, so order is kept
            // only while the marker is the last child, as AppendMarker leaves it.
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
