// pelmatic-sample: writes a realistic archive image for tests, benchmarks and the demo.

#include "SampleArchive.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* Usage =
    "usage: pelmatic-sample OUT.IM2 [--seed N] [--records N | --full-log] [--mostly-erased]\n"
    "  Writes a 16 MiB archive image with a wrapped record log.\n"
    "  --seed N         generator seed (default 1); the same seed gives the same file\n"
    "  --records N      voltage and harmonics records of each kind (default 12, at most 150)\n"
    "  --full-log       a record log filled to its end: 145 voltage and 3045 harmonics records\n"
    "  --mostly-erased  only a few records, the rest of the image erased\n";

struct Arguments {
    std::string Output;
    pelmatic::sample::SampleOptions Options;
    bool Help = false;
};

// Accepts plain decimal digits filling the whole text. "12x" stops early, "-5" has no unsigned
// reading, and a number beyond 64 bits sets the error code, so each gives false.
bool parseNumber(std::string_view text, std::uint64_t& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && !text.empty();
}

/// Fills `args` from the command line; returns an error text or "".
std::string parse(int argc, char** argv, Arguments& args)
{
    for (int k = 1; k < argc; ++k) {
        const std::string_view arg = argv[k];
        if (arg == "--help" || arg == "-h") {
            // Parsing goes on after a help request, so a bad option later on the line still yields
            // an error instead of the help text.
            args.Help = true;
        } else if (arg == "--mostly-erased") {
            args.Options.MostlyErased = true;
        } else if (arg == "--full-log") {
            args.Options.FullLog = true;
        } else if (arg == "--seed" || arg == "--records") {
            if (k + 1 >= argc)
                return std::string(arg) + " needs a number";
            std::uint64_t value = 0;
            // The increment consumes the number, so the loop does not see it as an argument of its
            // own, and argv[k] in the message is already the rejected text.
            if (!parseNumber(argv[++k], value))
                return std::string(arg) + ": not a number: " + argv[k];
            if (arg == "--seed") {
                args.Options.Seed = value;
            } else {
                // The limit is tested on the 64-bit value, before the cast to a possibly narrower
                // size_t. It applies with --full-log too, although the count is not used then.
                if (value > pelmatic::sample::MaxSampleRecords)
                    return "--records: at most " + std::to_string(pelmatic::sample::MaxSampleRecords);
                args.Options.Records = static_cast<std::size_t>(value);
            }
        } else if (!arg.empty() && arg[0] == '-') {
            return "unknown option " + std::string(arg);
        } else if (args.Output.empty()) {
            // An empty argument also ends up here and leaves Output empty, so the check after the
            // loop reports it as missing.
            args.Output = arg;
        } else {
            return "more than one output file given";
        }
    }
    if (!args.Help && args.Output.empty())
        return "no output file given";
    // Tested after the loop so that the order of the two options does not matter. BuildSampleImage
    // throws on this pair; refusing it here gives a usage error instead.
    if (args.Options.FullLog && args.Options.MostlyErased)
        return "--full-log and --mostly-erased exclude each other";
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    // Exit status 2 means a bad command line, 1 a failed write, and 0 success or requested help.
    if (const std::string error = parse(argc, argv, args); !error.empty()) {
        std::fprintf(stderr, "pelmatic-sample: %s\n%s", error.c_str(), Usage);
        return 2;
    }
    if (args.Help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // The whole image is built in memory before the output path is touched.
    const pelmatic::sample::SampleImage image = pelmatic::sample::BuildSampleImage(args.Options);
    if (const std::string error = pelmatic::sample::WriteFileAtomically(args.Output, image.Bytes); !error.empty()) {
        std::fprintf(stderr, "pelmatic-sample: %s\n", error.c_str());
        return 1;
    }
    // The counts come from the built image, not the options: --mostly-erased with the default 12
    // records reports 3 of each.
    std::printf("%s: %zu voltage and %zu harmonics records\n", args.Output.c_str(), image.Voltage.size(),
                image.Harmonics.size());
    return 0;
}
