/*
 * Stores a sheet's cells as a vector sorted by a packed position key, so lookups are binary
 * searches and iteration runs row by row. Writes past the last cell append, writes to a stored
 * position replace it, and other writes wait in a pending list that is merged before the sheet is
 * read. Bulk loading instead appends in any order, and FinishLoading must run before lookups,
 * since the search relies on sorted cells. Texts live in a separate list to which cells refer by
 * index.
 */
#include "ooxml/sheet/Worksheet.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace pelmatic::ooxml {

std::uint64_t Worksheet::Key(std::uint32_t row, std::uint32_t column)
{
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns)
        throw std::out_of_range("cell outside the sheet");
    // The column needs 14 bits, as 16384 columns count from 0 to 16383, and the row sits above
    // them, which makes key order row-major. Row 2, column 3 gives 32768 | 2 = 32770, which
    // Entry::row() and column() unpack to 2 and 3.
    return (static_cast<std::uint64_t>(row) << 14) | (column - 1);
}

// A position outside the sheet gives null here, where Key would throw. The pointer leads into
// m_cells, so use it before the next write or merge, which can move the cells.
const Cell* Worksheet::Find(std::uint32_t row, std::uint32_t column) const
{
    if (row < 1 || row > MaxRows || column < 1 || column > MaxColumns)
        return nullptr;
    const std::uint64_t key = Key(row, column);
    Settle();
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), key,
                               [](const Entry& e, std::uint64_t k) { return e.key < k; });
    return it != m_cells.end() && it->key == key ? &it->cell : nullptr;
}

// Merges two sorted runs into a new vector. The sort has to be stable: equal keys then stay in
// write order, and the loop keeps the last of each run. With cells 3, 6 and pending 5a, 5b, 7 the
// result is 3, 5b, 6, 7.
void Worksheet::Settle() const
{
    if (m_pending.empty())
        return;
    const auto byKey = [](const Entry& a, const Entry& b) { return a.key < b.key; };
    // A column written top to bottom beside a filled one is in order already.
    if (!std::is_sorted(m_pending.begin(), m_pending.end(), byKey))
        std::stable_sort(m_pending.begin(), m_pending.end(), byKey);
    std::vector<Entry> merged;
    merged.reserve(m_cells.size() + m_pending.size());
    // No pending position is among the sorted cells (Put replaces those in place).
    auto cell = m_cells.begin();
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (std::next(it) != m_pending.end() && std::next(it)->key == it->key)
            continue; // a later write of the same position follows
        for (; cell != m_cells.end() && cell->key < it->key; ++cell)
            merged.push_back(*cell);
        merged.push_back(*it);
    }
    merged.insert(merged.end(), cell, m_cells.end());
    m_cells.swap(merged);
    m_pending.clear();
}

std::string Worksheet::TooLargeText()
{
    return "ячеек больше, чем " + std::to_string(MaxCells) + ", или текста больше " + std::to_string(MaxTextBytes >> 20) +
           " МиБ на листе; файл отвергнут";
}

std::uint32_t Worksheet::AddText(std::string text)
{
    // Replaced texts are not reclaimed, so the bound counts every text ever stored, with its holder.
    const std::size_t bytes = text.size() + sizeof(std::string);
    if (m_textBytes + bytes > MaxTextBytes)
        throw std::length_error("too much text");
    m_textBytes += bytes;
    m_strings.push_back(std::move(text));
    // Cells keep this index, so m_strings may only grow; removing a text would shift the ones
    // after it.
    return static_cast<std::uint32_t>(m_strings.size() - 1);
}

void Worksheet::Put(std::uint32_t row, std::uint32_t column, Cell cell)
{
    const std::uint64_t key = Key(row, column);
    // Cells are mostly written in order, so the common case appends.
    if (m_cells.empty() || m_cells.back().key < key) {
        // Pending cells can hold several writes of one position, so they are merged before the
        // sheet is declared full.
        if (m_cells.size() + m_pending.size() >= MaxCells)
            Settle();
        if (m_cells.size() + m_pending.size() >= MaxCells)
            throw std::length_error("too many cells");
        m_cells.push_back({key, cell});
        return;
    }
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), key,
                               [](const Entry& e, std::uint64_t k) { return e.key < k; });
    if (it != m_cells.end() && it->key == key) {
        it->cell = cell;
        return;
    }
    if (m_cells.size() + m_pending.size() >= MaxCells) {
        Settle(); // repeated writes of one position count once
        if (m_cells.size() >= MaxCells)
            throw std::length_error("too many cells");
    }
    m_pending.push_back({key, cell});
    // Merged in once they are a good part of the sheet, so that the merges cost little per cell.
    if (m_pending.size() > 4096 && m_pending.size() > m_cells.size() / 4)
        Settle();
}

// Cells without a text carry index 0, which may belong to another cell's string, so check the kind
// before calling Text().
void Worksheet::SetNumber(std::uint32_t row, std::uint32_t column, double value)
{
    Put(row, column, Cell{CellKind::Number, 0, value});
}

void Worksheet::SetDate(std::uint32_t row, std::uint32_t column, double oleDate)
{
    Put(row, column, Cell{CellKind::Date, 0, oleDate});
}

void Worksheet::SetBool(std::uint32_t row, std::uint32_t column, bool value)
{
    // Booleans share the number field, as exactly 1 or 0.
    Put(row, column, Cell{CellKind::Bool, 0, value ? 1.0 : 0.0});
}

void Worksheet::SetString(std::uint32_t row, std::uint32_t column, std::string value)
{
    // Called only for its range check: a bad position must throw before AddText stores a text that
    // would count against the bound for good.
    Key(row, column);
    Put(row, column, Cell{CellKind::String, AddText(std::move(value)), 0});
}

void Worksheet::SetError(std::uint32_t row, std::uint32_t column, std::string text)
{
    Key(row, column);
    Put(row, column, Cell{CellKind::Error, AddText(std::move(text)), 0});
}

void Worksheet::Clear(std::uint32_t row, std::uint32_t column)
{
    const std::uint64_t key = Key(row, column);
    // Without the merge, a value still pending would be missed here and come back later. The
    // erased cell's text stays in m_strings.
    Settle();
    auto it = std::lower_bound(m_cells.begin(), m_cells.end(), key,
                               [](const Entry& e, std::uint64_t k) { return e.key < k; });
    if (it != m_cells.end() && it->key == key)
        m_cells.erase(it);
}

void Worksheet::Load(std::uint32_t row, std::uint32_t column, CellKind kind, double number, std::string text)
{
    // Pending writes go in first, so that they count as older than the loaded cells when
    // FinishLoading picks the last of equal positions.
    Settle();
    if (m_cells.size() >= MaxCells)
        throw std::length_error("too many cells");
    Cell cell{kind, 0, number};
    if (kind == CellKind::String || kind == CellKind::Error)
        cell.text = AddText(std::move(text));
    m_cells.push_back({Key(row, column), cell});
    m_loading = true;
}

void Worksheet::FinishLoading()
{
    if (!m_loading)
        return;
    m_loading = false;
    // Stability keeps equal positions in load order, which is what makes the last one the latest.
    std::stable_sort(m_cells.begin(), m_cells.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    // Keep the last of equal positions.
    std::vector<Entry> unique;
    unique.reserve(m_cells.size());
    for (const Entry& e : m_cells) {
        if (!unique.empty() && unique.back().key == e.key)
            unique.back() = e;
        else
            unique.push_back(e);
    }
    m_cells.swap(unique);
    // Empty cells go only after duplicates are resolved: a later Empty has to override an earlier
    // value, which would otherwise reappear.
    std::erase_if(m_cells, [](const Entry& e) { return e.cell.kind == CellKind::Empty; });
}

std::string CellReference(std::uint32_t row, std::uint32_t column)
{
    std::string letters;
    // Letters have no zero digit, hence the c - 1. Column 28 gives 27 % 26 = 1, B, then 27 / 26 =
    // 1, A, so AB; column 26 gives Z and stops.
    for (std::uint32_t c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

std::uint32_t ParseColumnLetters(std::string_view text)
{
    std::uint32_t column = 0;
    for (char ch : text) {
        if (ch == '$')
            continue;
        const char up = (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
        if (up < 'A' || up > 'Z')
            break;
        column = column * 26 + static_cast<std::uint32_t>(up - 'A' + 1);
        // Checked after every letter, so the number cannot overflow however long the text is. XFD
        // is 16384, and XFE already returns 0.
        if (column > Worksheet::MaxColumns)
            return 0;
    }
    return column;
}

// Use the outputs only after true: column is already overwritten when a later check fails.
bool ParseCellReference(std::string_view text, std::uint32_t& row, std::uint32_t& column)
{
    std::size_t i = 0;
    if (i < text.size() && text[i] == '$')
        ++i;
    const std::size_t lettersStart = i;
    while (i < text.size() && ((text[i] >= 'A' && text[i] <= 'Z') || (text[i] >= 'a' && text[i] <= 'z')))
        ++i;
    if (i == lettersStart || i - lettersStart > 3)
        return false;
    column = ParseColumnLetters(text.substr(lettersStart, i - lettersStart));
    if (i < text.size() && text[i] == '$')
        ++i;
    if (i == text.size())
        return false;
    std::uint64_t r = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        r = r * 10 + static_cast<unsigned>(text[i] - '0');
        // Stopping at the first excess keeps r small for any number of digits. Row 0 passes here
        // and is refused by the final test.
        if (r > Worksheet::MaxRows)
            return false;
    }
    row = static_cast<std::uint32_t>(r);
    return column >= 1 && row >= 1;
}

} // namespace pelmatic::ooxml
