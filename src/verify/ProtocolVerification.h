#ifndef PELMATIC_VERIFY_PROTOCOLVERIFICATION_H
#define PELMATIC_VERIFY_PROTOCOLVERIFICATION_H

#include <filesystem>
#include <string>
#include <vector>

namespace pelmatic::verify {

/// One check of a protocol against its evidence: whether it agrees, and what was checked, in Russian.
struct VerificationCheck {
    bool agrees = false;
    std::string what;
};

/// What checking a protocol found.
struct VerificationReport {
    /// False when the document carries no evidence part (a protocol made before it, or one it was
    /// removed from): then nothing could be checked.
    bool evidenceFound = false;
    std::vector<VerificationCheck> checks;

    /// True only when the evidence was found, read and every check agrees.
    bool Verified() const;
};

/// Checks the protocol at `protocol`: the evidence part's digest against the fingerprint on the page, the
/// evaluation of the stored values by the stored method and settings against the stored texts, the
/// stored texts against what the page shows, and for each of `archives` its size and SHA-256 and the
/// record's values against those stored. `templateDir` holds the templates the evaluation is run
/// through again. Throws std::runtime_error naming the file when it is no Word document.
VerificationReport VerifyProtocol(const std::filesystem::path& protocol, const std::vector<std::filesystem::path>& archives,
                                  const std::filesystem::path& templateDir);

} // namespace pelmatic::verify

#endif
