#include "evidence/EvidenceRecord.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <sstream>

namespace pelmatic::evidence {

namespace {

/// Returns `text` without the control characters XML 1.0 cannot hold (the page drops them too).
std::string XmlText(std::string_view text)
{
    std::string kept;
    kept.reserve(text.size());
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
            kept += c;
    return kept;
}

/// Returns the shortest text that reads back as exactly `value`.
void AppendNumber(std::string& out, double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

std::string ValuesText(const std::vector<double>& values)
{
    std::string text;
    text.reserve(values.size() * 8);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += ' ';
        AppendNumber(text, values[i]);
    }
    return text;
}

bool ReadValues(std::string_view text, std::vector<double>& values)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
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

void AddPrinted(pugi::xml_node parent, const std::vector<PrintedText>& printed)
{
    pugi::xml_node list = parent.append_child("printed");
    for (const PrintedText& text : printed) {
        pugi::xml_node node = list.append_child("text");
        node.append_attribute("where") = XmlText(text.where).c_str();
        node.text() = XmlText(text.text).c_str();
    }
}

} // namespace

std::string EvidenceXml(const EvidenceRecord& record)
{
    pugi::xml_document document;
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version") = "1.0";
    declaration.append_attribute("encoding") = "UTF-8";
    declaration.append_attribute("standalone") = "yes";
    pugi::xml_node root = document.append_child("evidence");
    root.append_attribute("xmlns") = std::string(EvidenceNamespace).c_str();
    root.append_attribute("version") = EvidenceVersion;

    pugi::xml_node program = root.append_child("program");
    program.append_attribute("name") = XmlText(record.program).c_str();
    program.append_attribute("version") = XmlText(record.version).c_str();

    pugi::xml_node settings = root.append_child("settings");
    for (const auto& [name, value] : record.settings) {
        pugi::xml_node setting = settings.append_child("setting");
        setting.append_attribute("name") = XmlText(name).c_str();
        setting.append_attribute("value") = XmlText(value).c_str();
    }

    for (const EvidenceSection& section : record.sections) {
        pugi::xml_node node = root.append_child("section");
        node.append_attribute("kind") = XmlText(section.kind).c_str();
        pugi::xml_node source = node.append_child("source");
        source.append_attribute("kind") = XmlText(section.source.kind).c_str();
        source.append_attribute("file") = XmlText(section.source.file).c_str();
        source.append_attribute("path") = XmlText(section.source.path).c_str();
        source.append_attribute("size") = static_cast<unsigned long long>(section.source.size);
        source.append_attribute("sha256") = XmlText(section.source.sha256).c_str();
        if (!section.source.record.empty())
            source.append_attribute("record") = XmlText(section.source.record).c_str();
        if (!section.source.time.empty())
            source.append_attribute("time") = XmlText(section.source.time).c_str();
        source.append_attribute("text") = XmlText(section.source.text).c_str();
        pugi::xml_node values = node.append_child("values");
        values.append_attribute("count") = static_cast<unsigned long long>(section.values.size());
        values.text() = ValuesText(section.values).c_str();
    }
    AddPrinted(root, record.printed);

    std::ostringstream out;
    document.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(out).str();
}

std::optional<EvidenceRecord> ReadEvidenceXml(std::string_view xml, std::string& error)
{
    pugi::xml_document document;
    // No DOCTYPE is ever part of the evidence; one is refused rather than skipped.
    const pugi::xml_parse_result parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
    if (!parsed || document.find_child([](pugi::xml_node n) { return n.type() == pugi::node_doctype; })) {
        error = "данные для проверки повреждены (XML не читается)";
        return std::nullopt;
    }
    const pugi::xml_node root = document.document_element();
    if (std::strcmp(root.name(), "evidence") != 0 ||
        std::string_view(root.attribute("xmlns").as_string()) != EvidenceNamespace) {
        error = "это не данные для проверки протокола";
        return std::nullopt;
    }
    if (root.attribute("version").as_int() != EvidenceVersion) {
        error = "данные для проверки версии " + std::string(root.attribute("version").as_string()) +
                " этой программой не читаются (читается версия " + std::to_string(EvidenceVersion) + ")";
        return std::nullopt;
    }

    EvidenceRecord record;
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
    for (const auto& [key, value] : record.settings)
        if (key == name)
            return value;
    return std::nullopt;
}

} // namespace pelmatic::evidence
