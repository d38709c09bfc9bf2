// Runs page preparation on a page written for the test and reads back what
// it stored.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "analysis/page_prepare.h"
#include "analysis/version_format.h"
#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl::test {

inline constexpr const char* kDate = "1997/05/02 - 10:30 AM";
inline constexpr const char* kLocation = "http://www.example.test/news/index.htm";

// Calls AppendHeaderBlock with the same date that Prepare puts in the request, so the result can
// be compared with the header of a stored page.
inline std::string HeaderFor(std::string_view link_text, std::string_view location = kLocation) {
  std::string header;
  AppendHeaderBlock(header, kDate, location, link_text);
  return header;
}

class PrepareFixture : public ::testing::Test {
 protected:
  PrepareFixture() : item(1) {
    item.SetName("Item Name");
    item.SetKind(kind::kUnseen);
    item.SetChangeThreshold(0);
  }

  std::string NewPath() const { return sandbox.dir() + "tmp0.htm"; }
  std::string TemporaryPath() const { return sandbox.dir() + "tmp0.$$$"; }

  PreparationResult Prepare(const std::string& page, const std::string& type = ".htm",
                            const std::string& previous = "") {
    // A second call in the same test overwrites this page, and item, ui and request keep what the
    // first call left in them.
    WriteFile(sandbox / "web0.htm", page);
    request.retrieved_file_path = sandbox.dir() + "web0.htm";
    request.new_version_path = NewPath();
    request.previous_version_path = previous;
    request.date_text = kDate;
    // A location set by the test before the call is kept. The default filled in here also stays in
    // request for later calls.
    if (request.location.empty()) request.location = kLocation;
    request.file_type = type;
    return PreparePage(request, item, ui);
  }

  std::string Version() const { return ReadFile(NewPath()); }

  // The identifier list line(s), without "<!--" and "-->\n".
  std::string Identifiers() const {
    const std::string v = Version();
    const std::size_t end = v.find("-->");
    // Skips the four characters of "<!--": in "<!--10,20-->" the end is at 9, so five characters,
    // "10,20", are returned. Without an end mark the whole file comes back.
    return end == std::string::npos ? v : v.substr(4, end - 4);
  }

  // What follows the base line: the prepared page.
  std::string PagePart() const {
    const std::string v = Version();
    const std::size_t base = v.find("<BASE HREF=\"");
    if (base == std::string::npos) return "<no base line>";
    // Adding 3 steps over the quote, the ">" and the line feed that close the base line.
    return v.substr(v.find("\">\n", base) + 3);
  }

  Sandbox sandbox;
  CProfile item;
  ScriptedUi ui;
  PreparationRequest request;
};

}  // namespace tl::test
