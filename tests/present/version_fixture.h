// Version files for the highlight and viewing tests, made the way an update
// makes them: a hand-written page run through page preparation.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "analysis/page_prepare.h"
#include "model/cache_layout.h"
#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl::test {

// A distinct retrieval date for version n.
inline std::string DateOf(int n) {
  return "1997/05/" + std::string(n < 10 ? "0" : "") + std::to_string(n + 1) + " - 10:30 AM";
}

// Writes version `n` of `item` (cache_dir + SubjectDir + ChannelDir + tag +
// ".htm") prepared from `page`.
inline void WriteVersion(const Sandbox& sandbox, const std::string& cache_dir, const CProfile& item,
                         int n, const std::string& page, const std::string& date,
                         const std::string& type = ".htm") {
  const std::string retrieved = sandbox.dir() + "web0" + type;
  WriteFile(retrieved, page);
  const ProfileValues v = item.Snapshot();
  const std::string path = cache_dir + v.SubjectDir + v.ChannelDir + VersionTagOf(n) + ".htm";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  PreparationRequest request;
  request.retrieved_file_path = retrieved;
  request.new_version_path = path;
  request.date_text = date;
  request.location = "http://www.example.test/news/index.htm";
  request.file_type = type;
  ScriptedUi ui;
  const PreparationResult result = PreparePage(request, item, ui);
  ASSERT_EQ(result.status, PreparationStatus::kPrepared) << "preparing version " << n;
}

}  // namespace tl::test
