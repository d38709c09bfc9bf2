// A document in a sandbox for the export and import tests, with helpers that
// build a tree as the commands would, and the reader of the annotated hex
// fixtures in tests/data/exports.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/cache_layout.h"
#include "model/doc.h"
#include "support/fake_clock.h"
#include "support/plain_secret_box.h"
#include "support/recording_sink.h"
#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl::test {

inline constexpr std::time_t kNow = 867000000;

struct ExportDoc {
  ExportDoc() : clock(kNow), doc(ui, sink, clock, secrets, sandbox.dir() + "Cache/") {
    std::filesystem::create_directories(doc.cache_dir());
  }

  int AddSubject(const std::string& name) {
    return doc.AddItem(AddChoice::CreateSubject, CWathDoc::kNoItem,
                       [name](CProfile& record, SheetMode) {
                         record.SetName(name);
                         return true;
                       });
  }
  int AddChannel(int parent, const std::string& name,
                 const std::string& location = "http://example.test/", bool follow = false) {
    return doc.AddItem(AddChoice::DefineManually, parent, [&](CProfile& record, SheetMode) {
      record.SetName(name);
      record.SetLocation(location);
      record.SetFollowLinks(follow ? 1 : 0);
      return true;
    });
  }
  // A record below `parent` as the update worker makes older versions and
  // found pages.
  int AddBelow(int parent, int item_kind, const std::string& name) {
    const int id = doc.NewItem();
    auto item = doc.FindItem(id);
    CopyProfileProperties(*doc.FindItem(parent), *item);
    item->SetParentId(parent);
    item->SetKind(item_kind);
    item->SetName(name);
    return id;
  }

  Sandbox sandbox;
  ScriptedUi ui;
  RecordingSink sink;
  FakeClock clock;
  PlainSecretBox secrets;
  CWathDoc doc;
};

// Hex bytes, "text" for the characters of a string (\\ and \" escaped), and
// # comments to the end of the line.
inline std::string ParseHexFixture(const std::string& text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '#') {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\') ++i;
        bytes += text[i];
      }
      ++i;
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
      i += 2;
    } else {
      ++i;
    }
  }
  return bytes;
}

inline std::string ExportFixture(const std::string& name) {
  return ParseHexFixture(ReadFile(std::string(TL_TEST_DATA_DIR) + "exports/" + name));
}

}  // namespace tl::test
