#ifndef PELMATIC_OOXML_SHEET_CHARTPOINTS_H
#define PELMATIC_OOXML_SHEET_CHARTPOINTS_H

#include <pugixml.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace pelmatic::ooxml {

// A chart's point lists run to thousands of c:pt elements for a long record. They are written as
// markup, held behind a marker (a processing instruction numbering its points) in the chart's tree,
// and put in place of the marker once the tree is written out as text.

/// The target of the marker processing instruction.
inline constexpr const char* PointsMarker = "pelmatic-points";

/// Appends the c:pt elements of `values` with chart prefix `p` (a point left out where a cell holds
/// no number), as pugixml writes them.
void AppendValuePoints(std::string& out, const std::string& p, const std::vector<std::optional<double>>& values);
/// Appends the c:pt elements of the numbers 1..n.
void AppendCountingPoints(std::string& out, const std::string& p, std::size_t n);
/// Appends the elements of `markup` (written by the functions above) to `node`.
void AppendMarkup(pugi::xml_node node, const std::string& markup);
/// Returns true when `a` and `b` hold the same numbers bit for bit (so that they are written alike).
bool SameNumbers(const std::vector<std::optional<double>>& a, const std::vector<std::optional<double>>& b);

/// Appends to `list` the marker of points number `points`.
void AppendMarker(pugi::xml_node list, std::size_t points);
/// Returns the number a marker carries, or nullopt when it carries none.
std::optional<std::size_t> MarkerNumber(pugi::xml_node pi);

/// Writes a document tree as pugixml writes it, without a declaration.
std::string WriteTree(const pugi::xml_document& doc);
/// Appends `tree` (a tree written out) to `out` with each marker replaced by the points it numbers in
/// `points`; false when a marker numbers no points or the markers of `points` are not found once each,
/// as when a text section of the chart spells one (`out` is then unfinished).
bool SplicePoints(const std::string& tree, const std::vector<const std::string*>& points, std::string& out);
/// Replaces each marker of `node`'s subtree by the points it numbers in `points`, as elements.
void ExpandMarkers(pugi::xml_node node, const std::vector<const std::string*>& points);

} // namespace pelmatic::ooxml

#endif
