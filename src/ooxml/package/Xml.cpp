/*
 * Reads and writes part XML through pugixml, and escapes text for XML built as strings. LoadXml
 * checks size and DOCTYPE on the raw bytes before parsing, then measures nesting on the finished
 * tree, and throws PackageError naming the origin at the first failure. SaveXml puts its own
 * declaration in front of the tree, which is why LoadXml leaves none behind. AppendEscaped needs
 * no tree and appends to the caller's string.
 */
#include "ooxml/package/Xml.h"

#include "text/Utf8.h"

#include <cstdio>

namespace pelmatic::ooxml {

// A plain byte search over the whole text, so a marker inside a comment or CDATA section counts
// too.
bool HasDoctype(std::string_view bytes)
{
    return bytes.find("<!DOCTYPE") != std::string_view::npos || bytes.find("<!ENTITY") != std::string_view::npos;
}

void CheckElementDepth(const pugi::xml_document& doc, const std::string& origin)
{
    // Iterative: the point of the check is that nothing recurses over a hostile tree.
    std::size_t depth = 0;
    // Goes to the first child, else to the next sibling, else climbs until an ancestor has one.
    // depth counts the ancestors below doc, so a node's level is depth + 1: for a root a holding b
    // and c, a is level 1, b and c are level 2, and the climb from c reaches doc and returns.
    // Level MaxElementDepth itself still passes.
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.type() == pugi::node_element && depth + 1 > MaxElementDepth)
            throw PackageError(origin + ": слишком глубокая вложенность элементов");
        if (auto child = node.first_child()) {
            ++depth;
            node = child;
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            if (!node || node == doc)
                return;
            --depth;
        }
        node = node.next_sibling();
    }
}

void RefuseDoctype(std::string_view bytes, const std::string& origin)
{
    if (HasDoctype(bytes))
        throw PackageError(origin + ": XML с объявлением DOCTYPE не принимается");
}

void RefuseDoctypeInParts(const Package& package, const std::string& origin)
{
    for (const auto& name : package.PartNames())
        if (name.ends_with(".xml") || name.ends_with(".rels"))
            RefuseDoctype(package.Read(name), (origin.empty() ? "" : origin + ": ") + "часть " + name);
}

namespace {

/// What the XML parser found wrong, in the user's words.
std::string ParseProblem(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_out_of_memory: return "не хватило памяти";
    case pugi::status_unrecognized_tag: return "непонятный тег";
    case pugi::status_bad_pi: return "испорчена инструкция обработки <?…?>";
    case pugi::status_bad_comment: return "испорчен комментарий";
    case pugi::status_bad_cdata: return "испорчен раздел CDATA";
    case pugi::status_bad_doctype: return "испорчено объявление DOCTYPE";
    case pugi::status_bad_pcdata: return "испорчен текст";
    case pugi::status_bad_start_element: return "испорчен открывающий тег";
    case pugi::status_bad_attribute: return "испорчен атрибут";
    case pugi::status_bad_end_element: return "испорчен закрывающий тег";
    case pugi::status_end_element_mismatch: return "закрывающий тег не совпадает с открывающим (или текст оборван)";
    case pugi::status_no_document_element: return "нет корневого элемента (часть пуста)";
    default: return "текст не разбирается как XML";
    }
}

} // namespace

void LoadXml(pugi::xml_document& doc, const std::string& bytes, const std::string& origin, unsigned extraFlags)
{
    if (bytes.size() > MaxTreePartBytes)
        throw PackageError(origin + ": часть больше " + std::to_string(MaxTreePartBytes >> 20) +
                           " МиБ, файл отвергнут");
    RefuseDoctype(bytes, origin);
    // parse_ws_pcdata_single keeps white space that is an element's only content, so a text of one
    // space survives, while blanks between elements are dropped.
    const auto result = doc.load_buffer(bytes.data(), bytes.size(),
                                        pugi::parse_default | pugi::parse_ws_pcdata_single | extraFlags,
                                        pugi::encoding_utf8);
    if (!result)
        throw PackageError(origin + ": неверный XML: " + ParseProblem(result.status) + " (байт " +
                           std::to_string(result.offset) + ")");
    CheckElementDepth(doc, origin);
    // A declaration node exists only when extraFlags asks for one. It is removed because SaveXml
    // writes its own, and format_no_declaration does not hide a node that is in the tree.
    if (auto decl = doc.first_child(); decl.type() == pugi::node_declaration)
        doc.remove_child(decl);
}

std::string SaveXml(const pugi::xml_document& doc, DeclarationEnd end)
{
    struct Writer final : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
    } writer;
    writer.out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    writer.out += end == DeclarationEnd::CrLf ? "\r\n" : "\n";
    // format_raw adds no indentation or line breaks, which would put white space into the document
    // that the tree does not hold.
    doc.save(writer, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return std::move(writer.out);
}

namespace {

/// Returns the length of the valid UTF-8 sequence at `i` that XML 1.0 may hold, or 0.
std::size_t ValidSequence(std::string_view text, std::size_t i)
{
    char32_t cp = 0;
    const std::size_t n = text::SequenceLength(text, i, &cp);
    // U+FFFE and U+FFFF have well-formed UTF-8 encodings but are not XML characters, so they give
    // 0 like a broken sequence.
    return n == 0 || cp == 0xFFFE || cp == 0xFFFF ? 0 : n;
}

bool IsHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

void AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        const auto u = static_cast<unsigned char>(ch);
        if (u >= 0x80) {
            const std::size_t n = ValidSequence(text, i);
            if (n == 0) {
                out += "\xEF\xBF\xBD"; // a byte that is no character becomes U+FFFD
            } else {
                out.append(text.substr(i, n));
                // The loop's own increment makes the last step: a three-byte character moves i by
                // 2 here and by 1 there.
                i += n - 1;
            }
            continue;
        }
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
            if (attribute)
                out += "&quot;";
            else
                out += ch;
            break;
        case '\t':
        case '\n':
        case '\r':
            // A reader turns raw tabs and line breaks in attributes into spaces, so they are
            // written as character references: a tab becomes &#x9;.
            if (attribute) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "&#x%X;", u);
                out += buf;
            } else {
                out += ch;
            }
            break;
        // The literal text _x000D_ becomes _x005F_x000D_, so it is not taken for a carriage
        // return. The i + 6 test keeps the lookahead inside the text.
        case '_':
            // Text that looks like an _xHHHH_ escape keeps its underscore as _x005F_.
            if (!attribute && i + 6 < text.size() && text[i + 1] == 'x' && IsHex(text[i + 2]) && IsHex(text[i + 3]) &&
                IsHex(text[i + 4]) && IsHex(text[i + 5]) && text[i + 6] == '_')
                out += "_x005F_";
            else
                out += ch;
            break;
        default:
            // Tab, line feed and carriage return were handled above. XML 1.0 forbids the other
            // control characters even as references, so byte 1 becomes _x0001_.
            if (u < 0x20) {
                char buf[10];
                std::snprintf(buf, sizeof buf, "_x%04X_", u);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
}

} // namespace pelmatic::ooxml
