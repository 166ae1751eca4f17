/*
 * Turns an evidence record into XML text and back. EvidenceXml appends markup to one string
 * through small helpers that escape text and print numbers, with no document tree between.
 * ReadEvidenceXml parses with pugixml, checks the root element, namespace and version before it
 * reads any content, and compares each section's numbers with their stored count. The two must
 * change together, since the reader looks up by name the elements and attributes the writer puts
 * out.
 */
#include "evidence/EvidenceRecord.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>

namespace pelmatic::evidence {

namespace {

/// Appends `text` without the control characters XML 1.0 cannot hold (the page drops them too), escaped
/// for an attribute value (`attribute`) or for element text.
void AppendEscaped(std::string& out, std::string_view text, bool attribute)
{
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>':
            out += attribute ? ">" : "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        // A parser turns a raw tab or newline in an attribute value into a space, so both go out
        // there as character references; in element text they survive as they are.
        case '\t':
            out += attribute ? "&#09;" : "\t";
            break;
        case '\n':
            out += attribute ? "&#10;" : "\n";
            break;
        default:
            // Bytes of multi-byte UTF-8 characters are 0x80 or above and pass unchanged. Without
            // the cast they would be negative where char is signed, and would be dropped.
            if (static_cast<unsigned char>(c) >= 0x20)
                out += c;
        }
    }
}

/// Appends ` name="value"`.
void AppendAttribute(std::string& out, std::string_view name, std::string_view value)
{
    out += ' ';
    out += name;
    out += "=\"";
    AppendEscaped(out, value, true);
    out += '"';
}

void AppendAttribute(std::string& out, std::string_view name, unsigned long long value)
{
    AppendAttribute(out, name, std::to_string(value));
}

/// Appends the shortest text that reads back as exactly `value`.
void AppendNumber(std::string& out, double value)
{
    // The longest shortest-form double has 24 characters, such as -2.2250738585072014e-308, so the
    // buffer suffices. to_chars writes no terminating zero, hence the append by range.
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void AppendValues(std::string& out, const std::vector<double>& values)
{
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += ' ';
        AppendNumber(out, values[i]);
    }
}

// Parses numbers separated by XML whitespace and appends them to `values`. Empty or blank text
// succeeds with none; on false, the numbers read before the bad one stay in `values`.
bool ReadValues(std::string_view text, std::vector<double>& values)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        // from_chars does not skip leading whitespace itself. The end test after this loop keeps
        // trailing blanks from being taken for a bad number.
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r'))
            ++p;
        if (p == end)
            break;
        double value = 0;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc())
            return false;
        values.push_back(value);
        p = next;
    }
    return true;
}

} // namespace

std::string EvidenceXml(const EvidenceRecord& record)
{
    // Written directly in its one fixed form: no declaration of encoding or namespace can vary, elements
    // without content are closed in their start tag, an empty text still has its end tag.
    std::string out;
    std::size_t values = 0;
    for (const EvidenceSection& section : record.sections)
        values += section.values.size();
    // An estimate to spare regrowth: 9000 values reserve 4096 + 180000 = 184096 bytes. A longer
    // result still grows as needed.
    out.reserve(4096 + values * 20);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";
    out += "<evidence";
    AppendAttribute(out, "xmlns", EvidenceNamespace);
    AppendAttribute(out, "version", std::to_string(EvidenceVersion));
    out += "><program";
    AppendAttribute(out, "name", record.program);
    AppendAttribute(out, "version", record.version);
    out += "/>";

    if (record.settings.empty()) {
        out += "<settings/>";
    } else {
        out += "<settings>";
        for (const auto& [name, value] : record.settings) {
            out += "<setting";
            AppendAttribute(out, "name", name);
            AppendAttribute(out, "value", value);
            out += "/>";
        }
        out += "</settings>";
    }

    for (const EvidenceSection& section : record.sections) {
        out += "<section";
        AppendAttribute(out, "kind", section.kind);
        out += "><source";
        AppendAttribute(out, "kind", section.source.kind);
        AppendAttribute(out, "file", section.source.file);
        AppendAttribute(out, "path", section.source.path);
        AppendAttribute(out, "size", section.source.size);
        AppendAttribute(out, "sha256", section.source.sha256);
        // These two attributes are left out when empty; the reader gets an empty string for a
        // missing attribute, so the field comes back the same.
        if (!section.source.record.empty())
            AppendAttribute(out, "record", section.source.record);
        if (!section.source.time.empty())
            AppendAttribute(out, "time", section.source.time);
        AppendAttribute(out, "text", section.source.text);
        out += "/><values";
        AppendAttribute(out, "count", section.values.size());
        out += '>';
        AppendValues(out, section.values);
        out += "</values></section>";
    }

    if (record.printed.empty()) {
        out += "<printed/>";
    } else {
        out += "<printed>";
        for (const PrintedText& text : record.printed) {
            out += "<text";
            AppendAttribute(out, "where", text.where);
            out += '>';
            AppendEscaped(out, text.text, false);
            out += "</text>";
        }
        out += "</printed>";
    }
    out += "</evidence>";
    return out;
}

std::optional<EvidenceRecord> ReadEvidenceXml(std::string_view xml, std::string& error)
{
    pugi::xml_document document;
    // No DOCTYPE is ever part of the evidence; one is refused rather than skipped.
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    // parse_doctype makes pugixml keep a DOCTYPE as a node of the document, which is what lets
    // this search find it.
    if (!parsed || document.find_child([](pugi::xml_node n) { return n.type() == pugi::node_doctype; })) {
        error = "данные для проверки повреждены (XML не читается)";
        return std::nullopt;
    }
    const pugi::xml_node root = document.document_element();
    // pugixml does not resolve namespaces: xmlns is compared as an ordinary attribute, so a root
    // written with a prefix is refused.
    if (std::strcmp(root.name(), "evidence") != 0 ||
        std::string_view(root.attribute("xmlns").as_string()) != EvidenceNamespace) {
        error = "это не данные для проверки протокола";
        return std::nullopt;
    }
    // A missing version reads as 0 and is refused as well.
    if (root.attribute("version").as_int() != EvidenceVersion) {
        error = "данные для проверки версии " + std::string(root.attribute("version").as_string()) +
                " этой программой не читаются (читается версия " + std::to_string(EvidenceVersion) + ")";
        return std::nullopt;
    }

    EvidenceRecord record;
    // From here on, absent elements and attributes read as empty strings or 0, not as errors. The
    // strings are copied into the record because the parsed document ends with this call.
    record.program = root.child("program").attribute("name").as_string();
    record.version = root.child("program").attribute("version").as_string();
    for (pugi::xml_node setting : root.child("settings").children("setting"))
        record.settings.emplace_back(setting.attribute("name").as_string(), setting.attribute("value").as_string());
    for (pugi::xml_node node : root.children("section")) {
        EvidenceSection section;
        section.kind = node.attribute("kind").as_string();
        const pugi::xml_node source = node.child("source");
        section.source.kind = source.attribute("kind").as_string();
        section.source.file = source.attribute("file").as_string();
        section.source.size = source.attribute("size").as_ullong();
        section.source.sha256 = source.attribute("sha256").as_string();
        section.source.path = source.attribute("path").as_string();
        section.source.record = source.attribute("record").as_string();
        section.source.time = source.attribute("time").as_string();
        section.source.text = source.attribute("text").as_string();
        const pugi::xml_node values = node.child("values");
        // A section whose count says 40 but which holds 39 numbers fails here, and the whole
        // record is refused, not just that section.
        if (!ReadValues(values.text().get(), section.values) ||
            section.values.size() != values.attribute("count").as_ullong()) {
            error = "значения раздела «" + section.kind + "» в данных для проверки повреждены";
            return std::nullopt;
        }
        record.sections.push_back(std::move(section));
    }
    for (pugi::xml_node text : root.child("printed").children("text"))
        record.printed.push_back({text.attribute("where").as_string(), text.text().get()});
    return record;
}

std::optional<std::string> SettingValue(const EvidenceRecord& record, std::string_view name)
{
    // The first match wins if a name occurs twice. A setting stored with an empty value gives an
    // empty string, which differs from nothing.
    for (const auto& [key, value] : record.settings)
        if (key == name)
            return value;
    return std::nullopt;
}

} // namespace pelmatic::evidence
