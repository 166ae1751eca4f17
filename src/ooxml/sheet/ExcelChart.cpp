/*
 * Lets automation code edit and copy the charts on a worksheet through a chain of late-bound
 * objects. A ChartObject yields its Chart, which yields a Series by number or an Axis by type and
 * group. They share one ChartPart, so a change made through one object is seen by the others.
 * Every call starts with CheckOpen, is matched on member id and call kind, and ends in NoMember
 * when nothing matches.
 */
#include "office/MemberTable.h"
#include "ooxml/sheet/ChartPart.h"
#include "ooxml/sheet/ExcelServer.h"
#include "ooxml/sheet/XlsxFile.h"

#include <cmath>
#include <stdexcept>
#include <variant>

namespace pelmatic::ooxml::excel {
namespace {

using office::InvokeKind;
using office::Variant;
using office::VarType;
namespace member = office::excel;

// Names a series by its zero-based position in the shared ChartPart and holds no copy of the
// series' data.
class SeriesObject final : public office::Dispatch {
public:
    SeriesObject(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book, std::shared_ptr<ChartPart> chart,
                 std::size_t index)
        : m_state(std::move(state)), m_book(std::move(book)), m_chart(std::move(chart)), m_index(index)
    {
    }
    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override;

private:
    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
    std::shared_ptr<ChartPart> m_chart;
    std::size_t m_index;
};

/// One axis of a chart, as Chart.Axes gives it: its scale's ends can be fixed.
class AxisObject final : public office::Dispatch {
public:
    AxisObject(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book, std::shared_ptr<ChartPart> chart,
               int type, int group)
        : m_state(std::move(state)), m_book(std::move(book)), m_chart(std::move(chart)), m_type(type), m_group(group)
    {
    }
    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        CheckOpen(*m_state, *m_book);
        // Only assignment is handled for the two ends of the scale; reading either one ends in
        // NoMember.
        if ((id == member::AxisMinimumScale || id == member::AxisMaximumScale) && kind == InvokeKind::PropertyPut) {
            CheckArgCount(args, 1);
            double value = 0;
            try {
                value = Arg(args, 0).toDouble();
            } catch (const std::bad_variant_access&) {
                Fail("Граница шкалы оси должна быть числом.", office::DispTypeMismatch);
            }
            // A floating-point argument converts without error even when it is NaN or infinity, so
            // finiteness needs its own test.
            if (!std::isfinite(value))
                Fail("Граница шкалы оси должна быть конечным числом.");
            // The third argument picks the end: true for the maximum, false for the minimum. A
            // false result means the axis has no scale to set.
            if (!m_chart->SetAxisScale(m_type, m_group, id == member::AxisMaximumScale, value))
                Fail("Ось категорий диаграммы не имеет шкалы.");
            return {};
        }
        NoMember("Axis", id, kind);
    }

private:
    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
    std::shared_ptr<ChartPart> m_chart;
    // ChartDispatch has checked this type and group against the allowed constants and HasAxis
    // before creating the object.
    int m_type;
    int m_group;
};

// Hands out one series or one axis at a time. A call without the number or type asks for a whole
// collection and is refused.
class ChartDispatch final : public office::Dispatch {
public:
    ChartDispatch(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book, std::shared_ptr<ChartPart> chart)
        : m_state(std::move(state)), m_book(std::move(book)), m_chart(std::move(chart))
    {
    }
    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        CheckOpen(*m_state, *m_book);
        if (id == member::ChartSeriesCollection && kind == InvokeKind::Method) {
            CheckArgCount(args, 1);
            const Variant index = Arg(args, 0);
            if (index.isMissing())
                Fail("Встроенный Excel не поддерживает коллекцию SeriesCollection: укажите номер ряда.");
            // Callers count series from 1, so SeriesCollection(2) on a chart with three series
            // gives position 1.
            const std::size_t i = ItemPosition(index, m_chart->SeriesCount(), "Нет ряда диаграммы с номером ");
            return Variant::Object(std::make_shared<SeriesObject>(m_state, m_book, m_chart, i));
        }
        if (id == member::ChartAxes && kind == InvokeKind::Method) {
            CheckArgCount(args, 2);
            const Variant type = Arg(args, 0);
            const Variant group = Arg(args, 1);
            if (type.isMissing())
                Fail("Встроенный Excel не поддерживает коллекцию Axes: укажите тип оси.");
            const std::int64_t t = IntegerArg(type, "Axes");
            const std::int64_t g = group.isMissing() ? member::XlPrimary : IntegerArg(group, "Axes");
            // The bounds are tested on the 64-bit values before the casts to int; otherwise
            // 4294967297 would narrow to 1 and could pass for a real constant. The short circuit
            // also means HasAxis is asked only about values inside both ranges.
            if (t < member::XlCategory || t > member::XlValue || g < member::XlPrimary || g > member::XlSecondary ||
                !m_chart->HasAxis(static_cast<int>(t), static_cast<int>(g)))
                Fail("В диаграмме нет такой оси.");
            return Variant::Object(
                std::make_shared<AxisObject>(m_state, m_book, m_chart, static_cast<int>(t), static_cast<int>(g)));
        }
        NoMember("Chart", id, kind);
    }

private:
    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
    std::shared_ptr<ChartPart> m_chart;
};

// Keeps its own copy of the ChartObject record, but the chart inside is a shared pointer, so edits
// made through Chart are included in a later Copy.
class ChartObjectDispatch final : public office::Dispatch {
public:
    ChartObjectDispatch(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book, ChartObject object)
        : m_state(std::move(state)), m_book(std::move(book)), m_object(std::move(object))
    {
    }
    Variant Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args) override
    {
        CheckOpen(*m_state, *m_book);
        if (id == member::ChartObjectChart && kind == InvokeKind::PropertyGet) {
            CheckArgCount(args, 0);
            return Variant::Object(std::make_shared<ChartDispatch>(m_state, m_book, m_object.chart));
        }
        if (id == member::ChartObjectCopy && kind == InvokeKind::Method) {
            CheckArgCount(args, 0);
            if (!m_state->session)
                Fail("Нет буфера обмена для диаграммы.");
            // The clip is built as a local and moved into the session only when complete, so an
            // exception while producing the chart XML or the workbook bytes leaves the previous
            // clipboard content in place.
            ChartClip clip;
            clip.chartXml = m_object.chart->StandaloneXml(m_book->book);
            clip.widthEmu = m_object.widthEmu;
            clip.heightEmu = m_object.heightEmu;
            clip.name = m_object.name;
            clip.written = true;
            // The cells the chart's formulas refer to travel with it, as a chart Word makes keeps its data:
            // the sheets only, since a second copy of the chart (and of its cached points) in the workbook
            // is not what "Edit Data" opens.
            clip.workbookXlsx = WriteXlsxCells(m_book->book).SaveToBytes();
            m_state->session->clipboard = std::move(clip);
            return Variant::Bool(true);
        }
        NoMember("ChartObject", id, kind);
    }

private:
    std::shared_ptr<ExcelState> m_state;
    std::shared_ptr<OpenBook> m_book;
    ChartObject m_object;
};

// Handles deletion and the assignment of values or X values. A range object and a reference string
// are both reduced to a CellBlock first, so the chart calls at the end serve either form.
Variant SeriesObject::Invoke(office::DispId id, InvokeKind kind, std::span<Variant> args)
{
    CheckOpen(*m_state, *m_book);
    if (id == member::SeriesDelete && kind == InvokeKind::Method) {
        CheckArgCount(args, 0);
        // Another Series object may have shortened the list since this one was made, so the
        // position is compared with the current count.
        if (m_index >= m_chart->SeriesCount())
            Fail("Ряд диаграммы уже удалён.");
        m_chart->DeleteSeries(m_index);
        return {};
    }
    if ((id == member::SeriesValues || id == member::SeriesXValues) && kind == InvokeKind::PropertyPut) {
        CheckArgCount(args, 1);
        const Variant v = Arg(args, 0);
        CellBlock block;
        if (auto object = v.objectOrNull()) {
            const auto range = RangeOf(object);
            if (!range)
                Fail("Значения ряда должны быть диапазоном.", office::DispTypeMismatch);
            // Pointers are compared, so the range must belong to this very open workbook. The
            // CellBlock taken next carries a sheet name but no workbook, so the difference could
            // not be detected later.
            if (range->book != m_book)
                Fail("Диапазон значений ряда должен быть в книге диаграммы.");
            block = range->block;
        } else if (v.type() == VarType::BStr) {
            std::string_view f = v.asString();
            if (f.starts_with("="))
                f.remove_prefix(1);
            if (!ParseBlockFormula(f, block))
                Fail("Неверная ссылка на диапазон «" + v.asString() + "».");
            // A range object comes from a sheet that exists, but a string can name any sheet, so
            // the name is looked up before the chart receives the reference.
            bool known = false;
            for (const auto& s : m_book->book.Sheets())
                known = known || s->Name() == block.sheet;
            if (!known)
                Fail("В книге нет листа «" + block.sheet + "».");
        } else {
            Fail("Значения ряда должны быть диапазоном.", office::DispTypeMismatch);
        }
        try {
            if (id == member::SeriesXValues)
                m_chart->SetSeriesXValues(m_index, block, m_book->book);
            else
                m_chart->SetSeriesValues(m_index, block, m_book->book);
        } catch (const std::length_error&) {
            Fail("Ряд диаграммы не может содержать больше " + std::to_string(ChartPart::MaxPoints) + " точек.");
        }
        return {};
    }
    NoMember("Series", id, kind);
}

} // namespace

std::shared_ptr<office::Dispatch> MakeChartObject(std::shared_ptr<ExcelState> state, std::shared_ptr<OpenBook> book,
                                                  ChartObject object)
{
    return std::make_shared<ChartObjectDispatch>(std::move(state), std::move(book), std::move(object));
}

} // namespace pelmatic::ooxml::excel
