// The evidence part's format and the digests that tie a page to it.
#include "evidence/EvidenceRecord.h"
#include "evidence/Sha256.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace pelmatic::evidence {
namespace {

// Ties down what a printed digest rests on: SHA-256 itself, against known digests, and the exact
// XML an evidence record is written as. Sample builds a record of awkward texts and numbers, which
// one test writes, reads back and writes again, and another writes and then damages in one place
// per case. The test in between compares the writer with literal XML, so a change of form shows
// even when writer and reader change together. A refused text gives an empty result and a filled
// error string.
TEST(Sha256, KnownDigestsWholeAndInPieces)
{
    struct Case {
        std::string bytes;
        const char* hex;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1'000'000, 'a') + std::string(1'000'000, 'a'),
         "bcf7f9d1b4311c3352e60502255ce09a6744df84e8f2c89f79c4b5d74933a95a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(HexText(Sha256(c.bytes)), c.hex);
        // Pieces that do not fall on the 64-byte blocks, one of them empty.
        Sha256Stream stream;
        const auto* bytes = reinterpret_cast<const unsigned char*>(c.bytes.data());
        // A third of 2,000,000 is 666,666, which ends 42 bytes into a block, so the stream has to
        // carry a part-filled block into the next piece. For the empty text all three pieces are
        // empty.
        const std::size_t cut = c.bytes.size() / 3;
        stream.Add({bytes, cut});
        stream.Add({bytes + cut, 0});
        stream.Add({bytes + cut, c.bytes.size() - cut});
        EXPECT_EQ(HexText(stream.Finish()), c.hex);
    }
}

EvidenceRecord Sample()
{
    EvidenceRecord record;
    record.program = "Pelmatic";
    record.version = "1.0";
    // An XML parser turns a bare newline or tab inside an attribute into a space, so these texts
    // come back equal only if the writer escapes them.
    record.settings = {{"Norms", "current"}, {"DeviceType", "ИБП <3000> & \"Ко\""}, {"DeviceMode", "две\nстроки\tи таб"}};
    EvidenceSection voltage;
    voltage.kind = "voltage";
    voltage.source = {"archive", "журнал.IM2", "/данные/журнал.IM2", 16777216, std::string(64, 'a'),
                      "2006-06-16 09:00:30", "2006 6 5 16 9 0 30 0",
                      "запись 2006-06-16 09:00:30, архив /данные/журнал.IM2"};
    // 229.99999999999997 is the double just below 230, and 5e-324 is the smallest one above zero:
    // too few digits would lose either. There are seven values, and the refusal test searches the
    // written text for that count and for "0.1 ".
    voltage.values = {230.0, 229.99999999999997, 0.1, -0.0, 5e-324, std::numeric_limits<double>::max(), 1.0 / 3.0};
    record.sections.push_back(voltage);
    EvidenceSection harmonics;
    harmonics.kind = "harmonics";
    // The empty record and time must read back as empty although the writer leaves both attributes
    // out.
    harmonics.source = {"workbook", "гармоники.xlsx", "гармоники.xlsx", 1234, std::string(64, 'b'), "", "", "x"};
    harmonics.values = {1.852, 0.5};
    record.sections.push_back(harmonics);
    record.printed = {{"Dmax", "6,94"}, {"verdict", "ПРОЙДЕН"}, {"line", "a\tb\nc"}};
    return record;
}

TEST(EvidenceRecord, ReadsBackBitForBitAndWritesOneFixedForm)
{
    const EvidenceRecord record = Sample();
    const std::string xml = EvidenceXml(record);
    EXPECT_EQ(xml, EvidenceXml(record));

    std::string error;
    const auto back = ReadEvidenceXml(xml, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->program, "Pelmatic");
    EXPECT_EQ(back->settings, record.settings);
    ASSERT_EQ(back->sections.size(), 2u);
    for (std::size_t s = 0; s < 2; ++s) {
        const auto& a = record.sections[s];
        const auto& b = back->sections[s];
        EXPECT_EQ(b.kind, a.kind);
        EXPECT_EQ(b.source.file, a.source.file);
        EXPECT_EQ(b.source.size, a.source.size);
        EXPECT_EQ(b.source.sha256, a.source.sha256);
        EXPECT_EQ(b.source.record, a.source.record);
        EXPECT_EQ(b.source.path, a.source.path);
        EXPECT_EQ(b.source.text, a.source.text);
        EXPECT_EQ(b.source.time, a.source.time);
        ASSERT_EQ(b.values.size(), a.values.size());
        // The bytes are compared because -0.0 == 0.0 holds, so a lost sign would pass an ordinary
        // comparison.
        for (std::size_t i = 0; i < a.values.size(); ++i)
            EXPECT_EQ(std::memcmp(&a.values[i], &b.values[i], sizeof(double)), 0) << i;
    }
    EXPECT_EQ(back->printed, record.printed);
    EXPECT_EQ(EvidenceXml(*back), xml);
    EXPECT_EQ(SettingValue(*back, "Norms"), "current");
    EXPECT_FALSE(SettingValue(*back, "Missing"));
}

// The written form is fixed for good: verify recomputes the digest printed on a protocol from the part
// written again, so a protocol issued by an earlier build only verifies while the same record gives the
// same bytes (escapes, empty lists and texts, optional attributes, numbers).
TEST(EvidenceRecord, WritesTheFormProtocolsWereIssuedWith)
{
    EvidenceRecord record;
    record.program = "Pelmatic";
    record.version = "1.0";
    // Newline and tab become character references, while \r and \x01 are dropped: "и\rтаб\x01" is
    // written as "итаб".
    record.settings = {{"DeviceType", "ИБП <3000> & \"Ко\" 'x'"}, {"DeviceMode", "две\nстроки\tи\rтаб\x01"}};
    EvidenceSection voltage;
    voltage.kind = "voltage";
    voltage.source = {"archive", "a.IM2", "/d/a.IM2", 16, std::string(64, 'f'), "2006-06-16 09:00:30",
                      "2006 6 5 16 9 0 30 0", "запись"};
    voltage.values = {230.0, -0.0, 5e-324, 0.1};
    EvidenceSection harmonics;
    harmonics.kind = "harmonics";
    // An empty sha256 is still written as an attribute, unlike an empty record or time. With no
    // values the element keeps its opening and closing tags around nothing.
    harmonics.source = {"workbook", "к&.xlsx", "к&.xlsx", 1234, "", "", "", "таблица «к»"};
    record.sections = {voltage, harmonics};
    // Element text follows other rules than attributes: > is escaped here and bare there, while
    // quotes, tabs and newlines are bare here and escaped there.
    record.printed = {{"cell 1/2", "6,94 <&> \"q\"\tx\ny\x02"}, {"empty", ""}};
    EXPECT_EQ(EvidenceXml(record),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
              "<evidence xmlns=\"urn:pelmatic:protocol-evidence\" version=\"1\"><program name=\"Pelmatic\" "
              "version=\"1.0\"/><settings><setting name=\"DeviceType\" value=\"ИБП &lt;3000> &amp; &quot;Ко&quot; "
              "'x'\"/><setting name=\"DeviceMode\" value=\"две&#10;строки&#09;итаб\"/></settings>"
              "<section kind=\"voltage\"><source kind=\"archive\" file=\"a.IM2\" path=\"/d/a.IM2\" size=\"16\" "
              "sha256=\"ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff\" record=\"2006-06-16 "
              "09:00:30\" time=\"2006 6 5 16 9 0 30 0\" text=\"запись\"/><values count=\"4\">230 -0 5e-324 "
              "0.1</values></section><section kind=\"harmonics\"><source kind=\"workbook\" file=\"к&amp;.xlsx\" "
              "path=\"к&amp;.xlsx\" size=\"1234\" sha256=\"\" text=\"таблица «к»\"/><values count=\"0\"></values>"
              "</section><printed><text where=\"cell 1/2\">6,94 &lt;&amp;&gt; \"q\"\tx\ny</text><text "
              "where=\"empty\"></text></printed></evidence>");
    // Empty settings and printed lists collapse to self-closing tags, and without sections no
    // section element appears.
    EXPECT_EQ(EvidenceXml(EvidenceRecord{}),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><evidence "
              "xmlns=\"urn:pelmatic:protocol-evidence\" version=\"1\"><program name=\"\" version=\"\"/><settings/>"
              "<printed/></evidence>");
}

TEST(EvidenceRecord, RefusesWhatItCannotReadRight)
{
    const std::string good = EvidenceXml(Sample());
    // Replaces the first match. If the pattern is no longer in the text, find gives npos and
    // replace throws, so a stale case cannot pass unnoticed. The closing quote in version="1"
    // keeps the match off the "1.0" of the XML declaration.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    // In order: no XML at all, a foreign root, an unknown format version, a count that disagrees
    // with the values, a number with a trailing letter, and a document type declaration, refused
    // even though its entity is not used.
    const std::string cases[] = {
        "не XML",
        "<other xmlns=\"urn:pelmatic:protocol-evidence\" version=\"1\"/>",
        replaced("version=\"1\"", "version=\"2\""),
        replaced("count=\"7\"", "count=\"8\""),
        replaced("0.1 ", "0.1x "),
        replaced("<evidence", "<!DOCTYPE evidence [<!ENTITY e \"x\">]><evidence"),
    };
    for (const std::string& text : cases) {
        // Declared inside the loop, so a text left by the previous case cannot satisfy the check
        // below.
        std::string error;
        EXPECT_FALSE(ReadEvidenceXml(text, error)) << text.substr(0, 120);
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
} // namespace pelmatic::evidence
