// The cells of one worksheet: written in any order, read back in row-major order with the last write
// of each position.

#include "ooxml/sheet/Worksheet.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using pelmatic::ooxml::CellKind;
using pelmatic::ooxml::Worksheet;

TEST(WorksheetCells, WritesInAnyOrderReadBackAsAMapWouldHoldThem)
{
    std::mt19937 random(5);
    for (const std::uint32_t rows : {3u, 200u, 9000u}) {
        SCOPED_TRACE(rows);
        Worksheet sheet("Лист1");
        std::map<std::pair<std::uint32_t, std::uint32_t>, double> expected;
        const auto set = [&](std::uint32_t row, std::uint32_t column, double value) {
            sheet.SetNumber(row, column, value);
            expected[{row, column}] = value;
        };
        // A filled column, a column beside it, one written bottom up, then writes anywhere with
        // overwrites and clears between reads.
        for (std::uint32_t r = 1; r <= rows; ++r)
            set(r, 1, r);
        for (std::uint32_t r = 1; r <= rows; ++r)
            set(r, 2, -static_cast<double>(r));
        for (std::uint32_t r = rows; r >= 1; --r)
            set(r, 4, 0.5 * r);
        for (std::uint32_t k = 0; k < 3 * rows; ++k) {
            const std::uint32_t row = 1 + random() % rows;
            const std::uint32_t column = 1 + random() % 6;
            if (k % 97 == 0) {
                sheet.Clear(row, column);
                expected.erase({row, column});
            } else {
                set(row, column, k);
            }
            if (k % 1013 == 0) {
                const auto* cell = sheet.Find(row, column);
                const auto want = expected.find({row, column});
                ASSERT_EQ(cell != nullptr, want != expected.end());
                if (cell)
                    EXPECT_EQ(cell->number, want->second);
            }
        }
        const auto& cells = sheet.Cells();
        ASSERT_EQ(cells.size(), expected.size());
        auto want = expected.begin();
        for (const Worksheet::Entry& entry : cells) {
            EXPECT_EQ(std::make_pair(entry.row(), entry.column()), want->first);
            EXPECT_EQ(entry.cell.kind, CellKind::Number);
            EXPECT_EQ(entry.cell.number, want->second);
            ++want;
        }
    }
}

} // namespace
