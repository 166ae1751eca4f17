// pelmatic-cli: the archive reading and the jobs of Pelmatic on the command line.

#include "cli/Command.h"
#include "platform/Console.h"

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv)
{
    pelmatic::platform::PrepareStandardStreams();
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    pelmatic::cli::CommandIo io{std::cout, std::cerr};
    const int code = pelmatic::cli::RunCli(args, io);
    std::cout.flush();
    return code;
}
