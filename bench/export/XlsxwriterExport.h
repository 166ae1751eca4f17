#ifndef PELMATIC_BENCH_XLSXWRITEREXPORT_H
#define PELMATIC_BENCH_XLSXWRITEREXPORT_H

#include "jobs/JobRequest.h"

#include <string>

namespace pelmatic::bench {

/// Extracts the two records of `selection` and writes their 9000 + 40 values into column A of one
/// worksheet with libxlsxwriter. Returns an error text or "".
std::string WriteWithXlsxwriter(const jobs::JobRequest& selection, const std::string& path);

} // namespace pelmatic::bench

#endif
