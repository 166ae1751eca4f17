#ifndef PELMATIC_TEMPLATECHECK_EXTERNALLINKS_H
#define PELMATIC_TEMPLATECHECK_EXTERNALLINKS_H

#include <string>
#include <vector>

namespace pelmatic::ooxml {
class Package;
}

namespace pelmatic::templatecheck {

/// Finds what in `package` makes the program that opens a document load or fetch something from
/// outside it: relationships with TargetMode="External" other than hyperlinks (linked images and
/// objects, attached templates, altChunk, sub-documents, frames, links to other workbooks) and linking
/// fields (INCLUDETEXT, INCLUDEPICTURE, IMPORT, LINK, DDE, DDEAUTO; simple fields and complex ones,
/// whose instruction may be split across runs). Returns one text per find naming the part and the
/// target, in the user's words. A hyperlink, opened only when clicked, is not one.
std::vector<std::string> FindExternalLinks(const ooxml::Package& package);

} // namespace pelmatic::templatecheck

#endif
