// xlsxwriter_column: the reference process of the export benchmark. Extracts one voltage and one
// harmonics record of an archive as the export does and writes their 9040 values into column A of one
// workbook with libxlsxwriter.

#include "XlsxwriterExport.h"
#include "cli/RecordArg.h"

#include <cstdio>

int main(int argc, char** argv)
{
    using namespace pelmatic;
    if (argc != 5) {
        std::fprintf(stderr, "usage: xlsxwriter_column ARCHIVE VOLTAGE_TIME HARMONICS_TIME OUT.xlsx\n");
        return 2;
    }
    jobs::JobRequest selection;
    selection.Voltage.Path = selection.Harmonics.Path = argv[1];
    if (!cli::ParseRecordTime(argv[2], selection.Voltage.Time).empty() ||
        !cli::ParseRecordTime(argv[3], selection.Harmonics.Time).empty()) {
        std::fprintf(stderr, "xlsxwriter_column: TIME is \"YYYY-MM-DD hh:mm:ss\"\n");
        return 2;
    }
    if (const std::string error = bench::WriteWithXlsxwriter(selection, argv[4]); !error.empty()) {
        std::fprintf(stderr, "xlsxwriter_column: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
