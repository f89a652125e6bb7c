#pragma once

// What the pages the program writes share: one self-contained HTML file whose
// content policy forbids every fetch, the report's styles (screen, phone and
// print), the texts of dates, blocks and outcomes, and the write that leaves no
// half page behind.

#include <filesystem>
#include <string>

namespace solvane::report {

// The page's opening up to </head>: character set, content policy, viewport,
// the title (escaped here) and the report's styles, followed by ExtraStyle.
std::string PageHead(const std::string& Title, const std::string& ExtraStyle = "",
                     bool OwnPolicy = true);

// "2026-12-13 12:38 UTC" for "2026-12-13T12:38:37Z"; the page's script puts it in
// the reader's local form. Another text is returned as it stands.
std::string DateText(const std::string& Iso);

// "96-well block (type 3)" for the instrument's block code "3"; "" for none.
std::string BlockText(const std::string& Code);

// The outcome in the colour of its severity: Word weighs it, Title is shown.
std::string OutcomeSpan(const std::string& Word, const std::string& Title);

// Replaces File whole with Text (TFileSystem::ReplaceFile): a reader sees the
// old page or the new one, never half of one. Throws TReportInputError naming
// File when it cannot be written.
void WritePage(const std::filesystem::path& File, const std::string& Text);

}  // namespace solvane::report
