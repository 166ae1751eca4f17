/*
 * Fills a protocol document by calling the Word server's dispatch members one at a time, and feeds
 * it charts from either the spreadsheet server or a clip made by the test. One session joins the
 * two servers: a copied chart reaches the paste through its clipboard, and its output location
 * receives the finished file. A small driver turns placeholder work into selection and find calls,
 * all on one selection. Order matters throughout, because both sections use the same placeholder
 * names and each replacement covers the whole story. The document stays hidden until every
 * placeholder is handled, and showing it is what writes it.
 */
#include "ProtocolSequence.h"

#include "office/MemberTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace pelmatic::ooxml::doc::test {
namespace {

using office::InvokeKind;
using office::Variant;
namespace word = office::word;

// The format must hold exactly one conversion for a double. A result longer than 63 characters is
// cut rather than overrunning the buffer, since snprintf is given its size.
std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

/// The job's shared argument values and operations, as the protocol job calls them.
class Driver {
public:
    // Both objects must come from the same document: a hit found through the find object has to
    // move the very selection that the other methods then type into.
    Driver(std::shared_ptr<office::Dispatch> selection, std::shared_ptr<office::Dispatch> find)
        : m_selection(std::move(selection)), m_find(std::move(find))
    {
    }

    // Appends a file to the main text. The whole story is selected and then collapsed, so that the
    // insertion adds to the text instead of replacing it.
    void InsertSection(const std::filesystem::path& path)
    {
        Call(*m_selection, word::SelectionWholeStory, InvokeKind::Method);
        // In Word's object model 0 is wdCollapseEnd, which puts the insertion point after
        // everything written so far; collapsing to the start would place the new section before
        // the title page.
        Variant direction = Variant::I4(0);
        Call(*m_selection, word::SelectionCollapse, InvokeKind::Method, {Variant::Ref(direction)});
        // Each by-reference argument gets a variable of its own, as a caller of the Word interface
        // would pass it, and the variables live until the call has returned.
        Variant missing = Variant::Missing(), no = Variant::Bool(false), no2 = no, no3 = no;
        Call(*m_selection, word::SelectionInsertFile, InvokeKind::Method,
             {Variant::String(path.string()), Variant::Ref(missing), Variant::Ref(no), Variant::Ref(no2),
              Variant::Ref(no3)});
    }

    // Passes all fifteen arguments of Word's Find.Execute by position. The replacement sits at
    // index 9 and the replace mode at index 10: 0 only selects the hit, 2 replaces every hit. The
    // result tells whether the text was found.
    bool Execute(const std::string& text, Variant with, int replace)
    {
        std::vector<Variant> values{Variant::String(text), Variant::Bool(true),  Variant::Bool(true),
                                    Variant::Bool(false),  Variant::Bool(false), Variant::Bool(false),
                                    Variant::Bool(true),   Variant::I4(1),       Variant::Bool(false),
                                    with,                  Variant::I4(replace), Variant::Bool(false),
                                    Variant::Bool(false),  Variant::Bool(false), Variant::Bool(false)};
        // References are taken only once the value list is complete, so that no later growth of
        // the vector can move an element already referred to.
        std::vector<Variant> refs;
        for (auto& v : values)
            refs.push_back(Variant::Ref(v));
        return Call(*m_find, word::FindExecute, InvokeKind::Method, refs).asBool();
    }

    // Leaves the hit selected, so a following Text call overwrites the placeholder itself. Select
    // and type belong together, with no other find between them.
    void SelectPlaceholder(const std::string& text) { Execute(text, Variant::Missing(), 0); }
    void ReplacePlaceholder(const std::string& text, Variant with) { Execute(text, std::move(with), 2); }

    void Text(const std::string& text)
    {
        Call(*m_selection, word::SelectionText, InvokeKind::PropertyPut, {Variant::String(text)});
    }

    // Moves by table cells: unit 12 is Word's wdCell, and extend 0 moves the selection instead of
    // enlarging it. Counting runs on past the end of a row into the next one, which the table
    // loops in BuildProtocol rely on.
    void MoveRight(int count)
    {
        Variant unit = Variant::I4(12), n = Variant::I4(count), extend = Variant::I4(0);
        Call(*m_selection, word::SelectionMoveRight, InvokeKind::Method,
             {Variant::Ref(unit), Variant::Ref(n), Variant::Ref(extend)});
    }

    void Paste() { Call(*m_selection, word::SelectionPaste, InvokeKind::Method); }

private:
    // Shared ownership keeps both server objects alive for as long as the driver is in use.
    std::shared_ptr<office::Dispatch> m_selection;
    std::shared_ptr<office::Dispatch> m_find;
};

/// Fills column A of a chart template's first sheet, points the first series at it and copies the
/// chart, with the calls and arguments of the protocol sections.
void CopySpreadsheetChart(office::Dispatch& excel, const std::filesystem::path& path, const std::vector<double>& values,
                          double secondsPerValue = 0)
{
    namespace xl = office::excel;
    auto workbooks = Get(excel, xl::ApplicationWorkbooks);
    // Thirteen positional arguments of Excel's Workbooks.Open, here passed by value where the Word
    // calls use references. The third, false, opens the template for writing, since its cells are
    // filled below.
    std::vector<Variant> open{Variant::String(path.string()), Variant::I4(0), Variant::Bool(false), Variant::I4(1),
                              Variant::Missing(), Variant::Missing(), Variant::Bool(true), Variant::I4(2),
                              Variant::String("."), Variant::Bool(true), Variant::Bool(true), Variant::I4(1),
                              Variant::Bool(false)};
    auto workbook = workbooks->Invoke(xl::WorkbooksOpen, InvokeKind::Method, open).objectOrNull();
    // A fatal assertion leaves only this helper, which is possible because it returns void; the
    // caller then goes on with its next step.
    ASSERT_TRUE(workbook);
    auto worksheets = Get(*workbook, xl::WorkbookWorksheets);
    std::vector<Variant> first{Variant::I4(1)};
    auto sheet = worksheets->Invoke(xl::WorksheetsItem, InvokeKind::PropertyGet, first).objectOrNull();
    ASSERT_TRUE(sheet);
    auto cells = Get(*sheet, xl::WorksheetCells);
    auto chartObject = Get(*sheet, xl::WorksheetChartObjects, {Variant::I4(1)});
    auto chart = Get(*chartObject, xl::ChartObjectChart);
    auto series = Get(*chart, xl::ChartSeriesCollection, {Variant::I4(1)});
    // Cells are addressed by row and column from 1, with the value as the last argument of the
    // property put. So values[0] goes to A1 and, for a record of 9000 values, values[8999] goes to
    // A9000.
    for (std::size_t i = 0; i < values.size(); ++i)
        Call(*cells, xl::RangeItem, InvokeKind::PropertyPut,
             {Variant::UI4(static_cast<std::uint32_t>(i + 1)), Variant::UI4(1), Variant::R8(values[i])});
    // The range is given by its two corners, for instance A1 and A40 for forty bars. At least one
    // value is needed, because an empty list would name row 0.
    std::vector<Variant> corners{Variant::String("A1"), Variant::String("A" + std::to_string(values.size()))};
    auto range = sheet->Invoke(xl::WorksheetRange, InvokeKind::PropertyGet, corners).objectOrNull();
    ASSERT_TRUE(range);
    Call(*series, xl::SeriesValues, InvokeKind::PropertyPut, {Variant::Object(range)});
    // A spacing of 0 leaves the template's own x values in place, as the histogram wants. With
    // 0.02 the first row gets 0 s and row 9000 gets 8999 * 0.02 = 179.98 s.
    if (secondsPerValue > 0) {
        // The curve over time: the seconds of each value in column B as the series' x values.
        for (std::size_t i = 0; i < values.size(); ++i)
            Call(*cells, xl::RangeItem, InvokeKind::PropertyPut,
                 {Variant::UI4(static_cast<std::uint32_t>(i + 1)), Variant::UI4(2), Variant::R8(i * secondsPerValue)});
        std::vector<Variant> times{Variant::String("B1"), Variant::String("B" + std::to_string(values.size()))};
        auto x = sheet->Invoke(xl::WorksheetRange, InvokeKind::PropertyGet, times).objectOrNull();
        ASSERT_TRUE(x);
        Call(*series, xl::SeriesXValues, InvokeKind::PropertyPut, {Variant::Object(x)});
    }
    // The copy has to be made while the workbook is still open. Closing with a first argument of
    // false then drops the filled cells, so the template file keeps its content for the next run.
    Call(*chartObject, xl::ChartObjectCopy, InvokeKind::Method);
    Call(*workbook, xl::WorkbookClose, InvokeKind::Method, {Variant::Bool(false), Variant::Missing(), Variant::Bool(false)});
}

// Gives the first order 2.315 and each higher one 0.6945 / order, so order 2 is 0.34725 and order
// 40 about 0.017. Orders start at 1; 0 would divide by zero.
double Current(int order)
{
    return order == 1 ? 2.315 : 2.315 * 0.3 / order;
}

/// The texts every section template holds beside its table: number, scope, method, source, verdict lead.
void FillSectionTexts(Driver& job, const std::string& number, const std::string& standard)
{
    // Call this right after the section is inserted and before the next one is: the replacements
    // cover the whole main text, so with two unfilled sections present the first call would number
    // both alike.
    job.ReplacePlaceholder("{{:OMRA_SECTION_No}}", Variant::String(number));
    job.ReplacePlaceholder("{{:OMRA_SCOPE}}", Variant::String("Оценка по ГОСТ " + standard + "."));
    job.ReplacePlaceholder("{{:OMRA_METHOD}}", Variant::String("Метод " + standard + "."));
    job.ReplacePlaceholder("{{:OMRA_SOURCE}}", Variant::String("Исходные данные: запись, архив sample.IM2."));
    // Lead and scope are separate placeholders that read as one line in the result. WordServerTest
    // looks for them joined and followed by a colon, which neither text holds, so it has to stand
    // in the template.
    job.ReplacePlaceholder("{{:OMRA_RESULT_LEAD}}", Variant::String("Результат испытания"));
    job.ReplacePlaceholder("{{:OMRA_RESULT_SCOPE}}", Variant::String("по ГОСТ " + standard));
}

} // namespace

// Index h - 1 holds order h. The table is filled from this list and the test compares against it,
// so both sides round in the same way.
std::vector<std::string> HarmonicCurrents()
{
    std::vector<std::string> out;
    for (int h = 1; h <= 40; ++h)
        out.push_back(Format("%.3f", Current(h)));
    return out;
}

std::filesystem::path BuildProtocol(const ProtocolInput& input, const std::filesystem::path& outDir)
{
    // The concrete type is kept beside the session's pointer, because the checks at the end read
    // its published and stems lists.
    auto output = std::make_shared<FolderOutput>(outDir);
    auto session = std::make_shared<Session>();
    session->output = output;
    // Both applications must be given the same session; otherwise a chart copied in the
    // spreadsheet server would not be there for the selection to paste.
    auto app = CreateWordApplication(session);
    auto excel = CreateExcelApplication(session);
    auto documents = Get(*app, word::ApplicationDocuments);
    Variant templatePath = Variant::String((input.templates / "report.doc").string());
    // The last Add argument, Visible, is false so that the document is built out of sight and
    // nothing is written before the end.
    Variant no = Variant::Bool(false), missing = Variant::Missing(), hidden = Variant::Bool(false);
    std::vector<Variant> addArgs{Variant::Ref(templatePath), Variant::Ref(no), Variant::Ref(missing),
                                 Variant::Ref(hidden)};
    auto document = documents->Invoke(word::DocumentsAdd, InvokeKind::Method, addArgs).objectOrNull();
    // Only a non-fatal check is possible here, as the function returns a value and ASSERT needs a
    // void one.
    EXPECT_TRUE(document);
    auto window = Get(*document, word::DocumentActiveWindow);
    auto selection = Get(*window, word::WindowSelection);
    auto find = Get(*selection, word::SelectionFind);
    Driver job(selection, find);

    if (input.voltage) {
        job.InsertSection(input.templates / "voltage.doc");
        FillSectionTexts(job, "5.1", "IEC 61000-3-3");
        job.ReplacePlaceholder("{{:OMRA_LIMIT_DMAX}}", Variant::String("4"));
        job.ReplacePlaceholder("{{:OMRA_LIMIT_DC}}", Variant::String("3"));
        job.ReplacePlaceholder("{{:OMRA_LIMIT_TMAX}}", Variant::String("200"));
        job.ReplacePlaceholder("{{:OMRA_THRESHOLD}}", Variant::String("3"));
        job.ReplacePlaceholder("{{:OMRA_FIGURE_TEXT}}", Variant::String("Отклонение напряжения от U0, %"));
        job.ReplacePlaceholder("{{:OMRA_PST_LABEL}}", Variant::String("Pst за 180 с (справочно)"));
        job.ReplacePlaceholder("{{:OMRA_PST}}", Variant::String("не оценивался"));
        job.ReplacePlaceholder("{{:OMRA_PST_NOTE}}", Variant::String("—"));
        job.SelectPlaceholder("{{:OMRA_GRAPH}}");
        std::vector<double> curve;
        for (int i = 0; i < 60; ++i)
            curve.push_back(i < 20 ? 0.0 : i < 40 ? 4.5 : -1.25);
        if (input.spreadsheetCharts) {
            // At 0.02 s per value the 9000 values span 180 s: zero for the first 60 s, then ten
            // values of 4.5 lasting 0.2 s, then -1.25 to the end. The made-up clip shows the same
            // levels in only 60 points.
            std::vector<double> record;
            for (int i = 0; i < 9000; ++i)
                record.push_back(i < 3000 ? 0.0 : i < 3010 ? 4.5 : -1.25);
            CopySpreadsheetChart(*excel, input.templates / "graph.tpl", record, 0.02);
        } else {
            auto clip = MakeChartClip(curve, "C00000");
            clip.name = "Изменение напряжения";
            session->clipboard = clip;
        }
        // The chart placeholder is still selected from before the copy. Emptying it first takes
        // its text away and leaves the insertion point where the chart belongs.
        job.Text("");
        job.Paste();
        job.SelectPlaceholder("{{:OMRA_Dmax}}");
        for (std::size_t i = 0; i < input.voltageCells.size(); ++i) {
            // Rows have four cells: name, value, limit, verdict. Two cells on from a value is its
            // verdict, and two on from a verdict is the next row's value, so the limits and names
            // from the template are passed over. "4.52" and "НЕ соотв." thus share a row, and
            // "-1.25" starts the next.
            if (i > 0)
                job.MoveRight(2);
            job.Text(input.voltageCells[i]);
        }
        job.ReplacePlaceholder("{{:OMRA_LEGEND}}", Variant::String("Сокращения: соотв. — соответствует норме."));
        job.ReplacePlaceholder("{{:OMRA_TEST_RESULT}}", Variant::String(input.voltageVerdict));
        // Figure and table numbers must be set before the second section arrives with the same
        // placeholders. The table number is one ahead of the figure number because the device
        // table comes first.
        job.ReplacePlaceholder("{{:OMRA_FIGURE_No}}", Variant::I4(1));
        job.ReplacePlaceholder("{{:OMRA_TABLE_No}}", Variant::I4(2));
    }
    if (input.harmonics) {
        job.InsertSection(input.templates / "current.doc");
        FillSectionTexts(job, input.voltage ? "5.2" : "5.1", "IEC 61000-3-2");
        const auto currents = HarmonicCurrents();
        job.SelectPlaceholder("{{:OMRA_CURRENT_TABLE}}");
        job.Text(currents[0]);
        // Order 1 has only its current written; the three steps pass its limit and percentage and
        // stop on its verdict cell, leaving what the template holds there. From that cell the
        // loop's two steps reach the current of order 2.
        job.MoveRight(3);
        for (int h = 2; h <= 40; ++h) {
            job.MoveRight(2);
            job.Text(currents[h - 1]);
            // Limits exist for order 2 and the odd orders. Order 3 gets 2.30 / 3, printed as
            // 0.767, and every limited order comes to 0.6945 / 2.30, or 30.20 percent. Order 4
            // shows text instead, so its zero limit is never a divisor.
            const bool limited = h % 2 == 1 || h <= 2;
            const double limit = limited ? 2.30 / h : 0;
            job.MoveRight(1);
            job.Text(limited ? Format("%.3f", limit) : "не задано");
            job.MoveRight(1);
            job.Text(limited ? Format("%.2f", Current(h) / limit * 100) : "-");
            job.MoveRight(1);
            job.Text("соотв.");
        }
        std::vector<double> bars;
        for (int h = 1; h <= 40; ++h)
            bars.push_back(Current(h));
        if (input.spreadsheetCharts)
            CopySpreadsheetChart(*excel, input.templates / "hist.tpl", bars);
        else
            session->clipboard = MakeChartClip(bars);
        job.SelectPlaceholder("{{:OMRA_GRAPH}}");
        job.Text("");
        job.Paste();
        job.ReplacePlaceholder("{{:OMRA_LEGEND}}", Variant::String("Сокращения: соотв. — соответствует норме."));
        job.ReplacePlaceholder("{{:OMRA_TEST_RESULT}}", Variant::String(input.harmonicsVerdict));
        job.ReplacePlaceholder("{{:OMRA_FIGURE_No}}", Variant::I4(input.voltage ? 2 : 1));
        job.ReplacePlaceholder("{{:OMRA_TABLE_No}}", Variant::I4(input.voltage ? 3 : 2));
    }

    auto view = Get(*window, word::WindowView);
    // Find works on the story being viewed, so the header's placeholders are out of reach until
    // the view is switched to it with 1. The view must go back to 0 before the main-text
    // placeholders below.
    Call(*view, word::ViewSeekView, InvokeKind::PropertyPut, {Variant::I4(1)});
    job.ReplacePlaceholder("{{:OMRA_REP_No}}", Variant::String(input.number));
    job.ReplacePlaceholder("{{:OMRA_REP_DATE}}", Variant::String(input.date));
    job.ReplacePlaceholder("{{:OMRA_REP_LAB}}", Variant::String("ИЛ «ЭМС-Тест»"));
    Call(*view, word::ViewSeekView, InvokeKind::PropertyPut, {Variant::I4(0)});
    job.ReplacePlaceholder("{{:OMRA_DEV_TYPE}}", Variant::String(input.deviceType));
    job.ReplacePlaceholder("{{:OMRA_DEV_CLASS}}", Variant::String(input.deviceClass));
    job.ReplacePlaceholder("{{:OMRA_DEV_MODE}}", Variant::String(input.deviceMode));
    job.ReplacePlaceholder("{{:OMRA_No}}", Variant::String(input.meter));
    job.ReplacePlaceholder("{{:OMRA_CHIEF_NAME}}", Variant::String(input.chief));
    // Passed as a number on purpose: the server has to turn a numeric replacement into text.
    job.ReplacePlaceholder("{{:OMRA_I}}", Variant::I4(16));
    job.ReplacePlaceholder("{{:OMRA_HEAD_NAME}}", Variant::String("Сидоров С. С."));
    job.ReplacePlaceholder("{{:OMRA_SUBTITLE}}", Variant::String("технического средства на соответствие требованиям"));
    job.ReplacePlaceholder("{{:OMRA_SUBJECT}}", Variant::String("по эмиссии гармоник и изменениям напряжения"));
    job.ReplacePlaceholder("{{:OMRA_NORM_DOCS}}", Variant::String("ГОСТ IEC 61000-3-2\nГОСТ IEC 61000-3-3"));
    job.ReplacePlaceholder("{{:OMRA_METER_MODES}}", Variant::String("гармоник и колебаний напряжения"));
    // The report's identification: laboratory, customer, equipment, test and meter.
    const char* const identification[][2] = {
        {"{{:OMRA_LAB_NAME}}", "ИЛ «ЭМС-Тест»"},
        {"{{:OMRA_LAB_ADDRESS}}", "г. Томск, ул. Ленина, 1"},
        {"{{:OMRA_LAB_ACCREDITATION}}", "RA.RU.21АБ01"},
        {"{{:OMRA_CUSTOMER_NAME}}", "ООО «Заказчик»"},
        {"{{:OMRA_CUSTOMER_ADDRESS}}", "г. Омск"},
        {"{{:OMRA_DEV_NAME}}", "Блок питания"},
        {"{{:OMRA_DEV_MAKER}}", "АО «Завод»"},
        {"{{:OMRA_DEV_SERIAL}}", "SN-778"},
        {"{{:OMRA_RATING}}", "напряжение 230 В; ток 0.65 А"},
        {"{{:OMRA_RECEIPT_DATE}}", "3 мая 2026 г."},
        {"{{:OMRA_TEST_PLACE}}", "лаборатория"},
        {"{{:OMRA_TEST_DATES}}", "2006-06-16"},
        {"{{:OMRA_SUPPLY_VOLTAGE}}", "229.80 В"},
        {"{{:OMRA_METER_CERT}}", "С-11"},
        {"{{:OMRA_METER_VALID}}", "10 ноября 2026 г."},
        {"{{:OMRA_UNCERTAINTY}}", "Расширенная неопределённость измерений: ± 5 %."},
        {"{{:OMRA_CHIEF_POST}}", "инженер"},
        {"{{:OMRA_FINGERPRINT}}", "Контрольная сумма исходных данных (SHA-256): данные протокола — 0123"},
    };
    for (const auto& [placeholder, text] : identification)
        job.ReplacePlaceholder(placeholder, Variant::String(text));

    EXPECT_TRUE(output->published.empty()) << "written before it was shown";
    // Showing the document is what publishes it. The activating calls after it must not write a
    // second file, which the count of exactly one checks.
    Call(*window, word::WindowVisible, InvokeKind::PropertyPut, {Variant::Bool(true)});
    Call(*document, word::DocumentActivate, InvokeKind::Method);
    Call(*app, word::ApplicationShowMe, InvokeKind::Method);
    Call(*app, word::ApplicationActivate, InvokeKind::Method);
    EXPECT_EQ(output->published.size(), 1u);
    EXPECT_EQ(output->stems, std::vector<std::string>{"Протокол"});
    // An empty path tells the caller that nothing was written, and avoids calling front on an
    // empty list.
    return output->published.empty() ? std::filesystem::path() : output->published.front();
}

} // namespace pelmatic::ooxml::doc::test
