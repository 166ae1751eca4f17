// pelmatic-cli list: the record lists of one or more archives, as Get data builds them.

#include "archive/Catalogue.h"
#include "cli/Command.h"
#include "cli/Json.h"
#include "cli/RecordArg.h"

#include <streambuf>
#include <string>
#include <vector>

namespace pelmatic::cli {

// A namespace-scope const is local to its file unless declared extern first; this also lets
// runList name the command before its definition below.
extern const Command ListCommand;

namespace {

struct ListArgs {
    bool Json = false;
    std::vector<std::string> Archives;
};

constexpr OptionSpec ListOptions[] = {{"--json", false}};

std::string parseListArgs(std::span<const std::string_view> args, ListArgs& out)
{
    ParsedArgs parsed;
    if (std::string error = ParseArgs(args, ListOptions, parsed); !error.empty())
        return error;
    for (const auto& option : parsed.Options) {
        if (option.first == "--json")
            out.Json = true;
    }
    for (const std::string_view path : parsed.Positionals)
        out.Archives.emplace_back(path);
    if (out.Archives.empty())
        return "не указан архив";
    return {};
}

struct FileResult {
    std::string Path;
    archive::Status Status = archive::StatusOk;
};

/// Gathers what is written into blocks of 64 KiB before handing them to the stream underneath, which
/// may pass every small write on to the C library by itself (the console's stream does).
class BlockBuffer final : public std::streambuf {
public:
    // The whole block is the put area, so writes that fit are plain memory copies and overflow()
    // is reached only when it is full.
    explicit BlockBuffer(std::ostream& target) : m_target(target) { setp(m_block, m_block + sizeof m_block); }
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;
    ~BlockBuffer() override { sync(); }

protected:
    // Empties the block, then stores the character that did not fit. sync() has just reset the put
    // area, so sputc finds room and does not come back here. For eof there is nothing to store,
    // and not_eof turns it into a value that does not read as failure.
    int overflow(int c) override
    {
        if (sync() != 0)
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }

    // Writes the held bytes to the target but does not flush it; runList flushes io.out itself.
    // The block is reset even when the write fails, so those bytes are dropped and -1 is returned.
    int sync() override
    {
        m_target.write(pbase(), pptr() - pbase());
        setp(m_block, m_block + sizeof m_block);
        return m_target ? 0 : -1;
    }

private:
    std::ostream& m_target;
    char m_block[1 << 16];
};

void writeJsonList(JsonWriter& json, std::string_view name, const archive::RecordList& records)
{
    json.key(name).beginArray();
    char time[RecordTimeCapacity];
    for (std::size_t row = 0; row < records.size(); ++row) {
        json.beginObject().key("time").value(FormatRecordTime(records.Time(row), time));
        json.path("path", records.Path(row)).endObject();
    }
    json.endArray();
}

void writeJson(std::ostream& out, const std::vector<FileResult>& files, const archive::RecordCatalogue& catalogue)
{
    JsonWriter json(out);
    json.beginObject().key("files").beginArray();
    // Every file is listed, failed ones too, in the order runList read them.
    for (const FileResult& file : files)
        json.beginObject().path("path", file.Path).key("status").value(std::uint64_t{file.Status}).endObject();
    json.endArray();
    writeJsonList(json, "voltage", catalogue.Voltage());
    writeJsonList(json, "harmonics", catalogue.Harmonics());
    json.endObject();
    out << '\n';
}

void writeTable(std::ostream& out, std::string_view title, const archive::RecordList& records)
{
    out << title << " (" << records.size() << ")\n";
    if (records.empty()) {
        out << "  (нет записей)\n";
        return;
    }
    out << "  Дата и время         Файл\n";
    // Lines are gathered into blocks and written a block at a time: a write per line costs more than
    // making the line.
    constexpr std::size_t blockSize = 1 << 16;
    char time[RecordTimeCapacity];
    std::string block;
    // The size is tested only after a row has been added, so a block can run past 65536 bytes; the
    // extra 512 spare a reallocation for rows up to about that length.
    block.reserve(blockSize + 512);
    for (std::size_t row = 0; row < records.size(); ++row) {
        block.append("  ").append(FormatRecordTime(records.Time(row), time)).append("  ").append(records.Path(row));
        block.push_back('\n');
        if (block.size() >= blockSize) {
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
            block.clear();
        }
    }
    // The last rows rarely fill a block; without this write they would be lost.
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
}

int runList(std::span<const std::string_view> args, CommandIo& io)
{
    ListArgs list;
    if (const std::string error = parseListArgs(args, list); !error.empty())
        return ReportUsageError(ListCommand, error, io);

    archive::RecordCatalogue catalogue;
    std::vector<FileResult> files;
    std::vector<std::string> empty;
    bool failed = false;
    for (const std::string& path : list.Archives) {
        // The total before the file is what tells an archive with no records from one with some:
        // 12 before and 12 after a successful read means it added none.
        const std::size_t before = catalogue.Voltage().size() + catalogue.Harmonics().size();
        const archive::Status status = catalogue.AppendFile(path);
        files.push_back({path, status});
        // One bad file does not stop the loop: the others are still read, and the exit code
        // becomes ExitFailure.
        failed = failed || status != archive::StatusOk;
        if (status == archive::StatusOk &&
            catalogue.Voltage().size() + catalogue.Harmonics().size() == before)
            empty.push_back(path);
    }
    // One sort after the last file gives the order that sorting in each file as it is read would give.
    catalogue.Sort();

    {
        // The inner scope ends the buffer before io.out is flushed below; out is declared after
        // block and so is destroyed first, while its buffer still exists.
        BlockBuffer block(io.out);
        std::ostream out(&block);
        if (list.Json) {
            writeJson(out, files, catalogue);
        } else {
            writeTable(out, "Колебания напряжения", catalogue.Voltage());
            out << '\n';
            writeTable(out, "Гармоники тока", catalogue.Harmonics());
        }
        out.flush();
    }
    // The lists must leave before the messages on io.err, so that a terminal shows them in this
    // order.
    io.out.flush();
    for (const FileResult& file : files) {
        if (file.Status != archive::StatusOk)
            io.err << file.Path << ": " << archive::describe(file.Status, file.Path) << '\n';
    }
    // A sound archive without records is no failure, but is worth a word.
    for (const std::string& path : empty)
        io.err << path << ": в архиве нет записей\n";
    return failed ? ExitFailure : ExitSuccess;
}

} // namespace

// constinit makes the build fail if this would need code at start-up, so the entry is ready before
// any dynamic initialisation.
constinit const Command ListCommand{
    "list",
    "list the voltage and harmonics records of archives, in time order",
    "usage: pelmatic-cli list [--json] ARCHIVE...\n"
    "\n"
    "Reads each archive in turn and lists the voltage-fluctuation records and the current-harmonics\n"
    "records of all of them, each list in time order. A file that cannot be read is reported after\n"
    "the lists; the records found in it before the failure stay listed.\n"
    "\n"
    "  --json   print {\"files\":[{\"path\":P,\"status\":N}],\"voltage\":[{\"time\":T,\"path\":P}],\n"
    "           \"harmonics\":[...]}, T as \"YYYY-MM-DD hh:mm:ss\"\n"
    "\n"
    "Exit code 0 when every file was read, 1 when one failed, 2 for a usage error.\n",
    runList,
};

} // namespace pelmatic::cli
