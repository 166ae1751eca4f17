/*
 * Decides whether the Word templates and chart workbooks of a protocol can be filled, and words
 * what is wrong for the user. CheckTemplates reads the files from a directory and hands the bytes
 * to CheckTemplateBytes, which opens them as a package, turns down document type declarations,
 * lists external links and then runs the Word or the chart check. The Word check turns the body,
 * headers and footers into searchable text, collects placeholders from it, sorts out the misplaced
 * ones and uses the well-placed ones to follow the tables that will be filled. Findings gather in
 * one Problems object per file, in the order the checks run.
 */
#include "templatecheck/TemplateCheck.h"

#include "host/JobHost.h"
#include "office/Exception.h"
#include "ooxml/doc/StoryText.h"
#include "ooxml/doc/WordDocument.h"
#include "ooxml/doc/Xml.h"
#include "ooxml/package/Package.h"
#include "ooxml/package/Xml.h"
#include "ooxml/sheet/ChartPart.h"
#include "ooxml/sheet/Workbook.h"
#include "ooxml/sheet/XlsxFile.h"
#include "protocol/ProtocolTemplates.h"
#include "templatecheck/ExternalLinks.h"
#include "text/Utf8.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>

namespace pelmatic::templatecheck {

// What the job relies on, as ProtocolTemplates.h writes it down.
using protocol::CurrentChartTemplate;
using protocol::CurrentTemplate;
using protocol::PlaceholderPlace;
using protocol::PlaceholderRule;
using protocol::PlaceholderRules;
using protocol::ReportTemplate;
using protocol::VoltageChartTemplate;
using protocol::VoltageTemplate;
using protocol::WalkedTable;
using protocol::WalkedTables;

namespace {

namespace doc = ooxml::doc;

// Both advices insist on the same name because CheckTemplates looks the files up by fixed names: a
// template saved under another one would be reported as absent.
constexpr std::string_view WordAdvice = "сохраните шаблон в формате Word 2007–365 (.docx) под тем же именем";
constexpr std::string_view ExcelAdvice = "сохраните шаблон в формате Excel 2007–365 (.xlsx) под тем же именем";
// The literal holds no zero byte, so the view built from it covers all eight bytes and starts_with
// compares the whole signature.
constexpr std::string_view Ole2Magic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
/// The longest placeholder name looked at when a {{:OMRA_ text is not closed.
constexpr std::size_t LongestName = 40;

// Collects the findings about one file, so that the checks pass only the text and the file name is
// added in a single place.
class Problems {
public:
    explicit Problems(std::string file) : m_file(std::move(file)) {}
    void Add(std::string text) { m_list.push_back({m_file, std::move(text)}); }
    // Moves the list out, so this has to be the last call on the object.
    std::vector<TemplateProblem> Take() { return std::move(m_list); }

private:
    std::string m_file;
    std::vector<TemplateProblem> m_list;
};

// Turns each byte into one code point without decoding, which is right for ASCII alone; the
// placeholder texts of the rules have to stay ASCII to be matched against the document text.
std::u32string Wide(std::string_view ascii)
{
    return std::u32string(ascii.begin(), ascii.end());
}

std::string Quoted(std::string_view text)
{
    return "«" + std::string(text) + "»";
}

/// Edit distance, for naming the placeholder a misspelt one was meant to be.
std::size_t Distance(std::string_view a, std::string_view b)
{
    // One row of the edit distance table is kept instead of all of them. Before pass i, row[j] is
    // the distance from the first i-1 characters of `a` to the first j of `b`; the first row is j
    // insertions.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // `diagonal` keeps the value up and to the left, which the write to row[j] would otherwise
        // destroy. For "ab" against "b" the row goes from 0 1 to 1 1 and then to 2 1, so the
        // distance is 1: one deletion.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Exact comparison, braces and letter case included; a near miss counts as unknown and is left to
// Suggestion.
bool IsKnown(std::u32string_view text)
{
    return std::any_of(std::begin(PlaceholderRules), std::end(PlaceholderRules),
                       [&](const PlaceholderRule& rule) { return Wide(rule.text) == text; });
}

std::string Suggestion(const std::string& written)
{
    std::string_view best;
    // Starting at 4 with a strict comparison accepts at most three edits; anything further away
    // gets no suggestion. Of equally close placeholders the one listed first wins.
    std::size_t bestDistance = 4;
    for (const auto& rule : PlaceholderRules) {
        const std::size_t d = Distance(written, rule.text);
        if (d < bestDistance) {
            bestDistance = d;
            best = rule.text;
        }
    }
    return best.empty() ? std::string() : " (должно быть " + Quoted(best) + "?)";
}

// Any name that is not one of these three is handled as a chart workbook by CheckTemplateBytes.
bool IsWordTemplate(std::string_view name)
{
    return name == ReportTemplate || name == VoltageTemplate || name == CurrentTemplate;
}

// ---- file formats -----------------------------------------------------------------------------------

/// Opens the bytes as a package of the expected kind; on any other format adds the problem naming
/// what the file is and how to save it, and returns nothing.
std::optional<ooxml::Package> OpenPackage(const std::string& bytes, bool word, Problems& problems)
{
    const std::string_view advice = word ? WordAdvice : ExcelAdvice;
    // The tests go from the cheapest to the one that needs the archive opened, and each returns at
    // once, so a file gets a single format problem with the advice that fits the kind expected.
    if (bytes.empty()) {
        problems.Add("файл пуст; " + std::string(advice));
        return std::nullopt;
    }
    if (bytes.starts_with(Ole2Magic)) {
        problems.Add(std::string(word ? "документ Word 97–2003 (.doc)" : "книга Excel 97–2003 (.xls)") + "; " +
                     std::string(advice));
        return std::nullopt;
    }
    if (bytes.starts_with("{\\rtf")) {
        problems.Add("документ RTF; " + std::string(advice));
        return std::nullopt;
    }
    if (!bytes.starts_with("PK")) {
        problems.Add(std::string(word ? "не документ Word" : "не книга Excel") + "; " + std::string(advice));
        return std::nullopt;
    }
    ooxml::Package package;
    try {
        package = ooxml::Package::FromBytes(bytes);
    } catch (const std::exception& error) {
        problems.Add("не читается как пакет zip (" + std::string(error.what()) + "); " + std::string(advice));
        return std::nullopt;
    }
    // An OpenDocument file is a zip too and passes the PK test, so it can be told apart only after
    // opening, by the media type it stores in its "mimetype" entry.
    if (package.Has("mimetype") && package.Read("mimetype").starts_with("application/vnd.oasis.opendocument")) {
        const bool text = package.Read("mimetype").find(".text") != std::string::npos;
        problems.Add(std::string(text ? "документ OpenDocument (.odt)" : "документ OpenDocument") + "; " +
                     std::string(advice));
        return std::nullopt;
    }
    return package;
}

// ---- Word templates ---------------------------------------------------------------------------------

enum class StoryKind { Main, ShownHeader, OtherHeaderOrFooter };

// One separately searched text of the document: the body or one header or footer. The kind decides
// later whether a placeholder found in it is in a place the program fills.
struct Story {
    StoryKind kind;
    std::unique_ptr<doc::StoryText> text;
};

// One correctly spelt placeholder in the document. Several rules may share a text, one per
// template, so `rule` alone does not tell which templates own the placeholder; the owners are
// looked up again by text.
struct Occurrence {
    const PlaceholderRule* rule; // the first rule of its text
    // Position in the `stories` vector of CheckWordTemplate.
    std::size_t story;
    // Offset in code points of the opening braces within that story's text; StoryText::At leads
    // from it back to the XML node.
    std::size_t index;
};

// Searches all descendants, so rows inside wrapper elements are found as well, then keeps those
// whose nearest table is this one. Without that test the rows of a nested table would be counted
// and shift the row numbers of the walk.
std::vector<pugi::xml_node> RowsOf(pugi::xml_node table)
{
    std::vector<pugi::xml_node> rows;
    for (const auto& hit : table.select_nodes(".//w:tr"))
        if (doc::Enclosing(hit.node().parent(), "w:tbl") == table)
            rows.push_back(hit.node());
    return rows;
}

// Works as RowsOf does, one level down: a cell of a table nested in this row has another nearest
// row and is left out.
std::vector<pugi::xml_node> CellsOf(pugi::xml_node row)
{
    std::vector<pugi::xml_node> cells;
    for (const auto& hit : row.select_nodes(".//w:tc"))
        if (doc::Enclosing(hit.node().parent(), "w:tr") == row)
            cells.push_back(hit.node());
    return cells;
}

std::string_view PlaceText(StoryKind kind)
{
    switch (kind) {
    case StoryKind::Main:
        return "в основном тексте";
    case StoryKind::ShownHeader:
        return "в верхнем колонтитуле";
    default:
        return "в колонтитуле, который программа не заполняет";
    }
}

/// Checks the walk of `table` from `start` and collects the cells it writes. Returns false on a problem.
void CheckWalk(const WalkedTable& walk, const Story& story, const Occurrence& start, Problems& problems,
               std::set<pugi::xml_node>& written)
{
    const std::string name = Quoted(walk.placeholder);
    // The table is found from the placeholder outwards: its cell, the row of that cell, the table
    // of that row. With no cell around it there is nothing to walk.
    const pugi::xml_node cell = doc::Enclosing(story.text->At(start.index).node, "w:tc");
    if (!cell) {
        problems.Add(name + " должен стоять в ячейке таблицы, с которой начинаются " + std::string(walk.rowsText) +
                     "; он стоит вне таблицы");
        return;
    }
    const pugi::xml_node row = doc::Enclosing(cell, "w:tr");
    const pugi::xml_node table = doc::Enclosing(row, "w:tbl");
    const std::vector<pugi::xml_node> rows = RowsOf(table);
    const std::size_t first = static_cast<std::size_t>(std::find(rows.begin(), rows.end(), row) - rows.begin());
    const std::vector<pugi::xml_node> cells = CellsOf(row);
    const std::size_t column = static_cast<std::size_t>(std::find(cells.begin(), cells.end(), cell) - cells.begin());
    // A wrong start column does not end the check: the row and cell counts below do not depend on
    // it, so the user learns of those problems in the same run.
    if (column != walk.startColumn)
        problems.Add(name + " стоит в столбце " + std::to_string(column + 1) + " таблицы; его место — столбец " +
                     std::to_string(walk.startColumn + 1) + " (столбец значений)");
    for (std::size_t k = 0; k < walk.rows; ++k) {
        // With 10 rows in the table, a start at index 7 and 5 rows to fill, k = 3 reaches index
        // 10; the message then says that 3 rows are there and 5 are needed.
        if (first + k >= rows.size()) {
            problems.Add("в таблице с " + name + " от его строки " + std::to_string(rows.size() - first) +
                         " строк, нужно " + std::to_string(walk.rows) + " (" + std::string(walk.rowsText) +
                         "): заполнение вышло бы за конец таблицы");
            return;
        }
        const std::vector<pugi::xml_node> rowCells = CellsOf(rows[first + k]);
        // The cell count must match exactly, since the columns are addressed by index: a merged or
        // an added cell would move the values after it. It also keeps the indexes below in range,
        // as long as writtenColumns stay under walk.columns. The walk ends at the first row that
        // differs, and cells already collected stay in `written`.
        if (rowCells.size() != walk.columns) {
            problems.Add("в таблице с " + name + " в строке " + std::to_string(first + k + 1) + " " +
                         std::to_string(rowCells.size()) + " ячеек, нужно " + std::to_string(walk.columns) +
                         ": значения и оценки попали бы не в свои столбцы");
            return;
        }
        for (const std::size_t c : walk.writtenColumns)
            written.insert(rowCells[c]);
    }
}

void CheckWordTemplate(std::string_view name, ooxml::Package package, const std::string& file, Problems& problems)
{
    // Declared ahead of the stories and node sets because they refer to its XML trees, so it has
    // to be destroyed after them.
    std::unique_ptr<doc::WordDocument> document;
    try {
        document = doc::WordDocument::FromPackage(std::move(package), file);
    } catch (const std::exception& error) {
        problems.Add("в пакете нет документа Word (" + std::string(error.what()) + "); " + std::string(WordAdvice));
        return;
    }
    std::vector<Story> stories;
    stories.push_back({StoryKind::Main, std::make_unique<doc::StoryText>(document->Body())});
    const std::vector<std::string> shown = document->ShownHeaders(false);
    for (const auto& rel : document->Rels(document->MainPart()).All()) {
        // Matching the end of the type accepts both the transitional and the strict form of the
        // relationship URI.
        if (rel.external || !(rel.type.ends_with("/header") || rel.type.ends_with("/footer")))
            continue;
        const std::string part = ooxml::Relationships::Resolve(document->MainPart(), rel.target);
        // A relationship may name a part that the package does not hold; it is passed over, as
        // there is no text to search.
        if (!document->HasPart(part))
            continue;
        // Headers that are not shown, and footers, are searched too, so that a placeholder put
        // there is reported instead of going unnoticed.
        const bool isShown = std::find(shown.begin(), shown.end(), part) != shown.end();
        stories.push_back({isShown ? StoryKind::ShownHeader : StoryKind::OtherHeaderOrFooter,
                           std::make_unique<doc::StoryText>(document->Xml(part).document_element())});
    }

    // Every OMRA_ text must be a placeholder of the table, spelt exactly.
    std::vector<Occurrence> found;
    const std::u32string mark = U"OMRA_";
    for (std::size_t s = 0; s < stories.size(); ++s) {
        const std::u32string& text = stories[s].text->Text();
        // The search is for the bare mark, not for the opening braces, so that a placeholder whose
        // braces are damaged is found and reported too.
        for (std::size_t at = text.find(mark); at != std::u32string::npos; at = text.find(mark, at + 1)) {
            // For "{{:OMRA_X}}" the mark is at 3, so `begin` is 0, `end` stops at 9 after the X
            // and `close` at 11 after the two braces. With one closing brace missing `close` is
            // 10, and the text goes to the problems below.
            const std::size_t begin = at >= 3 && text.compare(at - 3, 3, U"{{:") == 0 ? at - 3 : at;
            std::size_t end = at + mark.size();
            // Only ASCII letters, digits and underscores belong to a name, so a Cyrillic letter
            // that looks like a Latin one ends it and the placeholder is reported. The limit
            // counts from the mark, with its five characters included.
            while (end < text.size() && end - at < LongestName &&
                   ((text[end] >= U'A' && text[end] <= U'Z') || (text[end] >= U'a' && text[end] <= U'z') ||
                    (text[end] >= U'0' && text[end] <= U'9') || text[end] == U'_'))
                ++end;
            std::size_t close = end;
            while (close < text.size() && close < end + 2 && text[close] == U'}')
                ++close;
            const std::u32string_view written(text.data() + begin, close - begin);
            if (begin + 3 == at && close == end + 2 && IsKnown(written)) {
                // IsKnown has just matched the same text against the same table, so the search
                // finds a rule and `rule` can be dereferenced.
                const auto* rule = std::find_if(std::begin(PlaceholderRules), std::end(PlaceholderRules),
                                                [&](const PlaceholderRule& r) { return Wide(r.text) == written; });
                found.push_back({rule, s, begin});
                continue;
            }
            const std::string shownText = text::EncodeUtf8(written);
            problems.Add("неизвестный или искажённый заполнитель " + Quoted(shownText) + " " +
                         std::string(PlaceText(stories[s].kind)) + Suggestion(shownText));
        }
    }

    // Collects the rules sharing one text, from which both the owning templates and their names
    // for the message are taken.
    const auto rulesOf = [](std::string_view text) {
        std::vector<const PlaceholderRule*> rules;
        for (const auto& rule : PlaceholderRules)
            if (rule.text == text)
                rules.push_back(&rule);
        return rules;
    };
    // Each occurrence where the job fills it; count the good ones per placeholder.
    std::map<std::string_view, std::vector<const Occurrence*>> good;
    // `found` is complete by now, which matters because `good` keeps pointers into it; adding to
    // it from here on could leave them dangling.
    for (const Occurrence& o : found) {
        const StoryKind kind = stories[o.story].kind;
        const std::string placeholder = Quoted(o.rule->text);
        const std::vector<const PlaceholderRule*> rules = rulesOf(o.rule->text);
        // The place comes from the first rule of the text, so rules that share a text have to
        // agree on the place.
        switch (o.rule->place) {
        case PlaceholderPlace::ReportHeader:
            if (name != ReportTemplate)
                problems.Add(placeholder + " заполняется только в колонтитуле " + std::string(ReportTemplate) +
                             "; здесь он остался бы в протоколе как есть");
            else if (kind != StoryKind::ShownHeader)
                problems.Add(placeholder + " стоит " + std::string(PlaceText(kind)) +
                             "; программа заполняет его в верхнем колонтитуле страниц (колонтитуле по умолчанию)");
            else
                good[o.rule->text].push_back(&o);
            break;
        case PlaceholderPlace::MainText:
            if (kind != StoryKind::Main)
                problems.Add(placeholder + " стоит " + std::string(PlaceText(kind)) +
                             "; программа заполняет его только в основном тексте");
            else
                good[o.rule->text].push_back(&o);
            break;
        case PlaceholderPlace::Section:
        case PlaceholderPlace::TableStart: {
            // The placeholder is at home here if any of its rules names this template, not
            // necessarily the first one, which is all that the occurrence holds.
            const bool here = std::any_of(rules.begin(), rules.end(),
                                          [&](const PlaceholderRule* r) { return r->templateName == name; });
            if (!here) {
                // With two owners the names are joined as "A и B".
                std::string owners;
                for (const auto* r : rules)
                    owners += (owners.empty() ? "" : " и ") + std::string(r->templateName);
                problems.Add(placeholder + " — заполнитель шаблона " + owners + "; здесь он заполнился бы не тем "
                             "или остался бы в протоколе");
            } else if (kind != StoryKind::Main) {
                problems.Add(placeholder + " стоит " + std::string(PlaceText(kind)) +
                             "; программа ищет его в основном тексте раздела");
            } else {
                good[o.rule->text].push_back(&o);
            }
            break;
        }
        }
    }

    // Keeps a placeholder that has more than one rule for this template from being reported twice.
    // A text is entered only after the template name has matched, so a rule of another template
    // does not use up its turn.
    std::set<std::string_view> reported;
    for (const auto& rule : PlaceholderRules) {
        if (rule.templateName != name || !reported.insert(rule.text).second)
            continue;
        // Counts well-placed occurrences alone. A required placeholder standing only in the wrong
        // place is therefore reported twice: as misplaced above and as absent here.
        const auto& hits = good[rule.text];
        if (hits.empty() && rule.required) {
            const std::string_view where = rule.place == PlaceholderPlace::ReportHeader ? " в верхнем колонтитуле"
                                           : rule.place == PlaceholderPlace::TableStart ? " в таблице"
                                                                                        : " в основном тексте";
            problems.Add("нет заполнителя " + Quoted(rule.text) + std::string(where));
        } else if (rule.once && hits.size() > 1) {
            problems.Add(Quoted(rule.text) + " встречается " + std::to_string(hits.size()) +
                         " раза; программа заполняет только первый, остальные остались бы в протоколе");
        }
    }

    // Cells that the walks will fill, gathered over all tables of the template before any
    // placeholder is compared with them; a placeholder may stand in the table of another one's
    // walk.
    std::set<pugi::xml_node> written;
    for (const auto& walk : WalkedTables)
        if (walk.templateName == name && !good[walk.placeholder].empty()) {
            // The first well-placed occurrence is taken as the start, in keeping with the rule
            // that the program fills the first one.
            const Occurrence& start = *good[walk.placeholder].front();
            CheckWalk(walk, stories[start.story], start, problems, written);
        }
    for (const Occurrence& o : found) {
        // A start placeholder marks where the filling begins and may itself stand in a cell that
        // gets a value, so it is exempt.
        if (o.rule->place == PlaceholderPlace::TableStart)
            continue;
        const pugi::xml_node cell = doc::Enclosing(stories[o.story].text->At(o.index).node, "w:tc");
        if (cell && written.count(cell))
            problems.Add(Quoted(o.rule->text) + " стоит в ячейке, которую раздел заполняет значением: он был бы "
                         "затёрт");
    }
}

// ---- chart workbooks --------------------------------------------------------------------------------

void CheckChartTemplate(ooxml::Package package, const std::string& file, Problems& problems)
{
    ooxml::Workbook book;
    try {
        ooxml::ReadXlsx(std::move(package), file, book);
    } catch (const std::exception& error) {
        problems.Add("не читается как книга Excel 2007–365 (" + std::string(error.what()) + "); " +
                     std::string(ExcelAdvice));
        return;
    }
    // Each test guards the access after it: front() needs a sheet, then a chart entry whose
    // pointer is set, then a series with index 0.
    if (book.Sheets().empty()) {
        problems.Add("в книге нет листов");
        return;
    }
    const ooxml::Worksheet& sheet = *book.Sheets().front();
    if (sheet.Charts().empty() || !sheet.Charts().front().chart) {
        problems.Add("на первом листе нет диаграммы: программа строит график диаграммой первого листа");
        return;
    }
    ooxml::ChartPart& chart = *sheet.Charts().front().chart;
    if (chart.SeriesCount() == 0) {
        problems.Add("у диаграммы первого листа нет ни одного ряда: программе некого направить на столбец A");
        return;
    }
    try {
        // Tries the redirection on a second ChartPart built from the same XML, and nothing of it
        // is saved. What counts is whether SetSeriesValues throws, which is how a series that
        // cannot be redirected shows itself.
        ooxml::ChartPart trial(chart.Xml(), file);
        trial.SetSeriesValues(0, {sheet.Name(), 1, 1, 40, 1}, book);
    } catch (const std::exception& error) {
        problems.Add("первый ряд диаграммы не удаётся направить на столбец A (" + std::string(error.what()) + ")");
    }
}

/// Adds the problem and returns true when a part of `package` carries a document type declaration,
/// which the job refuses in a part it rewrites and in one it copies alike.
bool RefusedForDoctype(const ooxml::Package& package, Problems& problems)
{
    // Only a PackageError is taken as the refusal; any other exception passes on to the handler in
    // CheckTemplateBytes.
    try {
        ooxml::RefuseDoctypeInParts(package, "");
        return false;
    } catch (const ooxml::PackageError& error) {
        problems.Add(error.what());
        return true;
    }
}

} // namespace

std::vector<TemplateProblem> CheckTemplateBytes(std::string_view name, const std::string& bytes,
                                                const std::string& file)
{
    Problems problems(file);
    const bool word = IsWordTemplate(name);
    try {
        std::optional<ooxml::Package> package = OpenPackage(bytes, word, problems);
        // A document type declaration ends the checks for this file, so its other problems show up
        // once it is gone.
        if (package && !RefusedForDoctype(*package, problems)) {
            // Links do not stop the checks. They have to be looked for before the package is moved
            // into the Word or chart check, which leaves nothing to search here.
            for (std::string& link : FindExternalLinks(*package))
                problems.Add(std::move(link));
            if (word)
                CheckWordTemplate(name, std::move(*package), file, problems);
            else
                CheckChartTemplate(std::move(*package), file, problems);
        }
    } catch (const std::exception& error) {
        // Catches what the single checks let through; the problems gathered before the exception
        // are kept and returned with this one.
        problems.Add(std::string("не читается: ") + error.what());
    }
    return problems.Take();
}

std::vector<TemplateProblem> CheckTemplates(const std::filesystem::path& templateDir)
{
    std::vector<TemplateProblem> all;
    for (const std::string_view name :
         {ReportTemplate, VoltageTemplate, CurrentTemplate, VoltageChartTemplate, CurrentChartTemplate}) {
        const std::filesystem::path path = templateDir / std::string(name);
        const std::string file = path.string();
        std::error_code error;
        // The error_code overload turns an inaccessible path into the same answer as an absent
        // file instead of an exception. Each failure moves on to the next name, so one run covers
        // the whole set.
        if (!std::filesystem::is_regular_file(path, error)) {
            all.push_back({file, "шаблона нет"});
            continue;
        }
        // Tested before reading, so that an oversized file is not loaded into memory. The shift by
        // 20 turns bytes into whole MiB: 104857600 becomes 100.
        if (std::filesystem::file_size(path, error) > ooxml::Package::MaxTotalBytes) {
            all.push_back({file, "файл больше " + std::to_string(ooxml::Package::MaxTotalBytes >> 20) + " МиБ"});
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being parsed as a
        // function declaration.
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file that could not be opened leaves the stream failed without the end-of-file flag;
        // without this test it would be reported as empty.
        if (!in && !in.eof()) {
            all.push_back({file, "не удаётся прочитать"});
            continue;
        }
        std::vector<TemplateProblem> problems = CheckTemplateBytes(name, bytes, file);
        all.insert(all.end(), std::make_move_iterator(problems.begin()), std::make_move_iterator(problems.end()));
    }
    return all;
}

std::string DescribeTemplateProblems(const std::vector<TemplateProblem>& problems)
{
    std::string text;
    // The line break goes in front of every entry but the first, so the message has no blank line
    // at its end.
    for (const auto& problem : problems)
        text += (text.empty() ? "" : "\n") + problem.file + ": " + problem.text;
    return text;
}

bool TemplatesFitForProtocol(jobs::JobHost& host, const std::filesystem::path& templateDir)
{
    // The files are read anew on each call, so a template corrected after the message passes the
    // next time without a restart.
    const std::vector<TemplateProblem> problems = CheckTemplates(templateDir);
    if (problems.empty())
        return true;
    host.ShowMessage("Шаблоны протокола не годятся, протокол не создан:\n" + DescribeTemplateProblems(problems),
                     office::ErrorCaption, jobs::MB_ICONERROR);
    return false;
}

} // namespace pelmatic::templatecheck
