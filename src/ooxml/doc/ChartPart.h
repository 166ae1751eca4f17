#ifndef PELMATIC_OOXML_DOC_CHARTPART_H
#define PELMATIC_OOXML_DOC_CHARTPART_H

#include "ooxml/Session.h"
#include "ooxml/doc/TextEdit.h"
#include "ooxml/doc/WordDocument.h"

#include <string>

namespace pelmatic::ooxml::doc {

/// Adds the chart of `clip` to `doc` as a chart part related from `sourcePart` (the main part or a
/// header) and returns the builder of its inline drawing (wp:inline holding c:chart r:id), which
/// carries a drawing id unique in the package. Throws PackageError when the chart is not a
/// c:chartSpace.
ObjectBuilder AddChart(WordDocument& doc, const std::string& sourcePart, const ChartClip& clip);

} // namespace pelmatic::ooxml::doc

#endif
