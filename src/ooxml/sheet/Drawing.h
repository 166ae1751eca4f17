#ifndef PELMATIC_OOXML_SHEET_DRAWING_H
#define PELMATIC_OOXML_SHEET_DRAWING_H

#include <cstdint>
#include <string>
#include <vector>

namespace pelmatic::ooxml {

/// A drawing part of a worksheet (xl/drawings/drawingN.xml); only its chart frames are read.
class Drawing {
public:
    /// One chart frame: its name, size and the relationship id of its chart part.
    struct ChartFrame {
        std::string name;
        std::string chartRelationshipId;
        std::int64_t widthEmu = 0;
        std::int64_t heightEmu = 0;
    };

    /// Returns the chart frames of a drawing part in document order; throws PackageError.
    static std::vector<ChartFrame> ParseCharts(const std::string& bytes, const std::string& origin);
};

} // namespace pelmatic::ooxml

#endif
