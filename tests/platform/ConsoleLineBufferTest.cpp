// The console's output buffer: whole lines, whole characters, nothing lost.

#include "platform/Console.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using pelmatic::platform::ConsoleLineBuffer;
using pelmatic::text::CompleteUtf8Length;

// Pieces are kept apart so that tests can check where the output was split, and all() joins them
// to show that nothing was lost.
struct Written {
    std::vector<std::string> pieces;
    std::string all() const
    {
        std::string joined;
        for (const auto& p : pieces)
            joined += p;
        return joined;
    }
};

// The sink holds a reference, so written must outlive the buffer, which still hands on text while
// it is destroyed. The view is copied into a string at once.
ConsoleLineBuffer::Sink Into(Written& written)
{
    return [&written](std::string_view text) { written.pieces.emplace_back(text); };
}

TEST(ConsoleLineBuffer, HandsOnWholeLinesHoweverTheBytesArrive)
{
    const std::string header = "Колебания напряжения (3)\n";
    Written written;
    {
        ConsoleLineBuffer buffer(Into(written));
        std::ostream out(&buffer);
        // Going byte by byte splits every Cyrillic letter between two writes, yet the header must
        // arrive as one piece.
        for (char c : header)
            out.put(c);
        out << "  " << "№ 1" << '\n' << "Гармоники" << " тока\n";
        EXPECT_EQ(written.pieces, (std::vector<std::string>{header, "  № 1\n", "Гармоники тока\n"}));
        out << "без конца строки";
        EXPECT_EQ(written.pieces.size(), 3u) << "an unfinished line waits";
    }
    EXPECT_EQ(written.pieces.back(), "без конца строки") << "handed on when the buffer goes";
}

TEST(ConsoleLineBuffer, AFlushHandsOnWhatIsCompleteAndKeepsACharacterBegun)
{
    // The progress bar flushes a line it redraws; a cerr with unitbuf flushes after every insertion.
    Written written;
    ConsoleLineBuffer buffer(Into(written));
    std::ostream out(&buffer);
    out << "\rЧтение [###" << std::flush;
    // This flush must hand on nothing; the byte waits until the next write completes the letter,
    // and both then go out as one piece.
    out << "\xD0" << std::flush; // the first byte of "п" alone
    out << "\xBF" << std::flush;
    out.flush(); // nothing new
    // No UTF-8 character starts with 0xFF, so waiting for more bytes could never complete it.
    out << "\xFF" << std::flush; // not UTF-8: passed on for the console to mark
    EXPECT_EQ(written.pieces, (std::vector<std::string>{"\rЧтение [###", "\xD0\xBF", "\xFF"}));
}

TEST(ConsoleLineBuffer, ALongLineGoesInPiecesOfWholeCharacters)
{
    std::string line;
    // The repeated group is 2 + 3 + 4 + 1 = 10 bytes. Writes of 7 bytes share no factor with 10,
    // so over ten writes the cuts fall at every offset, inside each multi-byte character too.
    while (line.size() < 3 * ConsoleLineBuffer::LongLine)
        line += "ж€😀a";
    Written written;
    ConsoleLineBuffer buffer(Into(written));
    std::ostream out(&buffer);
    for (std::size_t i = 0; i < line.size(); i += 7)
        out.write(line.data() + i, static_cast<std::streamsize>(std::min<std::size_t>(7, line.size() - i)));
    out << '\n';
    EXPECT_GE(written.pieces.size(), 3u);
    for (const auto& piece : written.pieces) {
        // A piece may pass LongLine by at most one 7-byte write.
        EXPECT_LE(piece.size(), ConsoleLineBuffer::LongLine + 7);
        EXPECT_EQ(CompleteUtf8Length(piece), piece.size()) << "a character cut at a piece's end";
        // Bytes of the form 10xxxxxx only continue a character, so a piece must not begin with
        // one.
        EXPECT_NE(static_cast<unsigned char>(piece.front()) & 0xC0u, 0x80u) << "a piece starting inside a character";
    }
    EXPECT_EQ(written.all(), line + '\n');
}

} // namespace
