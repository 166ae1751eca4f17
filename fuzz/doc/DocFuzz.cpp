// libFuzzer entry for the document side: the input replaces one template of the protocol (its first
// byte chooses which, the rest is the package); the template check the programs run first looks at
// it, then the protocol job runs on it with the built-in Word and Excel, from data workbooks. Every
// input must end in a protocol or a reported failure; a crash, a sanitizer report or a hang is a finding.

#include "host/JobHost.h"
#include "jobs/JobRequest.h"
#include "jobs/ProtocolJob.h"
#include "office/OfficeServers.h"
#include "ooxml/FolderOutput.h"
#include "ooxml/Session.h"
#include "protocol/ProtocolSettings.h"
#include "templatecheck/TemplateCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace pelmatic;

class QuietHost final : public jobs::JobHost {
public:
    void SetCaption(const std::string&) override {}
    void SetStep(const std::string&) override {}
    void SetProgressRange(std::uint32_t, std::uint32_t) override {}
    void StepProgress() override {}
    bool IsCancelRequested() override { return false; }
    int ShowMessage(const std::string&, const std::string&, unsigned) override { return 1; }
};

constexpr const char* Templates[] = {"report.doc", "current.doc", "voltage.doc", "hist.tpl", "graph.tpl"};

/// A folder of its own with the templates of the build, two data workbooks and an output folder.
struct Workspace {
    fs::path root;
    fs::path templates;
    fs::path out;
    jobs::JobRequest selection;

    Workspace()
    {
        root = fs::temp_directory_path() / ("pelmatic-fuzz-doc-" + std::to_string(::getpid()));
        templates = root / "templates";
        out = root / "out";
        fs::remove_all(root);
        fs::create_directories(templates);
        fs::create_directories(out);
        std::ofstream harmonics(root / "harmonics.csv");
        harmonics << "2.5\n";
        for (int h = 2; h <= 40; ++h)
            harmonics << 0.02 << '\n';
        std::ofstream voltage(root / "voltage.csv");
        for (int i = 0; i < 9000; ++i)
            voltage << (i < 4500 ? 230.0 : 232.5) << '\n';
        selection.JobKind = jobs::JobKindProtocol;
        selection.Voltage.Path = (root / "voltage.csv").string();
        selection.Harmonics.Path = (root / "harmonics.csv").string();
        selection.VoltageSource = jobs::EntrySource::Workbook;
        selection.HarmonicsSource = jobs::EntrySource::Workbook;
    }
    ~Workspace() { fs::remove_all(root); }

    /// Puts the build's templates back, then `bytes` in place of template `index`.
    void Prepare(std::size_t index, const std::uint8_t* bytes, std::size_t size)
    {
        for (const char* name : Templates)
            fs::copy_file(fs::path(PELMATIC_TEMPLATES) / name, templates / name, fs::copy_options::overwrite_existing);
        std::ofstream(templates / Templates[index], std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove_all(entry.path());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Workspace workspace;
    if (size < 1)
        return 0;
    workspace.Prepare(data[0] % std::size(Templates), data + 1, size - 1);
    // The check the programs run before a protocol gives its verdict on any input; the job then runs
    // anyway, so that both are fuzzed.
    (void)templatecheck::CheckTemplates(workspace.templates);
    office::OfficeServers servers;
    ooxml::RegisterBuiltInServers(servers, std::make_shared<ooxml::FolderOutput>(workspace.out));
    QuietHost host;
    protocol::ProtocolSettings settings;
    settings.ProtocolNo = "1/2026";
    settings.ProtocolDate = "18 декабря 2026 г.";
    (void)protocol::ProtocolJob(host, servers, workspace.selection, settings, workspace.templates);
    return 0;
}
