#include "SheetTestSupport.h"

#include "ooxml/FolderOutput.h"

#include <gtest/gtest.h>

namespace pelmatic::ooxml::testing {
namespace {

TEST(FolderOutput, GivesUniqueDescriptiveNamesAndNeverOverwrites)
{
    TempFolder folder;
    const fs::path target = folder.path() / "Pelmatic" / "вложенная папка";
    std::vector<fs::path> published;
    FolderOutput output(target, [&](const fs::path& p) { published.push_back(p); });
    fs::create_directories(target);
    { std::ofstream(target / "Коэффициенты гармоник тока.xlsx") << "the user's own file"; }

    const auto a = output.Reserve("Периодные значения напряжения", ".xlsx");
    const auto b = output.Reserve("Периодные значения напряжения", ".xlsx");
    const auto c = output.Reserve("Коэффициенты гармоник тока", ".xlsx");
    EXPECT_EQ(a.filename(), "Периодные значения напряжения.xlsx");
    EXPECT_EQ(b.filename(), "Периодные значения напряжения (2).xlsx");
    EXPECT_EQ(c.filename(), "Коэффициенты гармоник тока (2).xlsx");
    EXPECT_EQ(ReadText(target / "Коэффициенты гармоник тока.xlsx"), "the user's own file");
    output.Published(a);
    EXPECT_EQ(published, std::vector<fs::path>{a});
}

TEST(FolderOutput, StemsCannotLeaveTheFolder)
{
    const std::pair<std::string, std::string> cases[] = {
        {"../../etc/passwd", "_.._etc_passwd"},
        {"a/b\\c:d*e?f\"g<h>i|j", "a_b_c_d_e_f_g_h_i_j"},
        {"...", "Книга"},
        {"", "Книга"},
        {" Книга1 ", "Книга1"},
        {"строка\nс переводом", "строка_с переводом"},
    };
    for (const auto& [stem, safe] : cases)
        EXPECT_EQ(FolderOutput::SafeStem(stem), safe) << stem;
    EXPECT_LE(FolderOutput::SafeStem(std::string(300, 'ж')).size(), 120u);
    TempFolder folder;
    FolderOutput output(folder.path());
    EXPECT_EQ(output.Reserve("../escape", ".xlsx").parent_path(), folder.path());
}

TEST(FolderOutput, UnwritableFolderIsAnErrorNamingIt)
{
    TempFolder folder;
    { std::ofstream(folder.path() / "file") << "x"; }
    FolderOutput output(folder.path() / "file" / "sub");
    try {
        output.Reserve("Книга1", ".xlsx");
        FAIL() << "reserved inside a file";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find((folder.path() / "file" / "sub").string()), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace pelmatic::ooxml::testing
