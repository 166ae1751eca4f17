#ifndef PELMATIC_TESTS_OOXML_DOC_PROTOCOLSEQUENCE_H
#define PELMATIC_TESTS_OOXML_DOC_PROTOCOLSEQUENCE_H

#include "DocFixtures.h"

#include <filesystem>
#include <string>
#include <vector>

namespace pelmatic::ooxml::doc::test {

/// What the hand-driven protocol writes.
struct ProtocolInput {
    std::filesystem::path templates = PELMATIC_TEMPLATES_DIR;
    bool voltage = true;
    bool harmonics = true;
    std::string number = "17/2026";
    std::string date = "18 декабря 2026 г.";
    std::string deviceType = "Блок питания БП-12 & Ко <тест>";
    std::string deviceClass = "A";
    std::string deviceMode = "номинальная нагрузка";
    std::string meter = "0421";
    std::string chief = "Петров П. П.";
    /// The six voltage table cells in the order they are written.
    std::vector<std::string> voltageCells{"4.52", "НЕ соотв.", "-1.25", "соотв.", "180", "соотв."};
    std::string voltageVerdict = "НЕ ПРОЙДЕН";
    std::string harmonicsVerdict = "ПРОЙДЕН";
    /// Draws the charts with the built-in spreadsheet server from graph.tpl and hist.tpl, as the job
    /// does, instead of pasting charts made up by the test.
    bool spreadsheetCharts = false;
};

/// Drives the built-in Word server through the protocol job's call sequence by hand (report.doc,
/// the voltage and harmonics sections with their tables and charts, header and main-text
/// placeholders, then Visible) and returns the path the document was written to.
std::filesystem::path BuildProtocol(const ProtocolInput& input, const std::filesystem::path& outDir);

/// The currents written in the harmonics table, order 1 first, as "%.3f".
std::vector<std::string> HarmonicCurrents();

} // namespace pelmatic::ooxml::doc::test

#endif
