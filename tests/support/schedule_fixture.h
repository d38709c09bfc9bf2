// A document with a message queue, a tree model and a fake clock, plus
// helpers that make records directly, for the scheduler, tree and worker
// tests.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "model/doc.h"
#include "schedule/tree_message_queue.h"
#include "schedule/tree_model.h"
#include "support/fake_clock.h"
#include "support/plain_secret_box.h"
#include "support/sandbox.h"
#include "support/scripted_ui.h"

namespace tl::test {

// Local time of a calendar minute (tests run with TZ=UTC).
inline std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

class DocFixture : public ::testing::Test {
 protected:
  DocFixture()
      : clock(LocalTime(1997, 6, 16, 7, 0)),  // a Monday
        doc(ui, queue, clock, secrets, sandbox.dir() + "Cache/"),
        model(doc) {
    std::filesystem::create_directories(doc.cache_dir());
  }

  std::shared_ptr<CProfile> NewRecord() {
    const int id = doc.NewItem();
    return doc.FindItem(id);
  }
  int Subject(const std::string& name) {
    auto s = NewRecord();
    s->WithLock([&](ProfileValues& v) {
      v.ParentId = v.Id;
      v.Kind = kind::kSubject;
      v.Name = name;
      v.SubjectDir = "Subj00/";
    });
    return s->GetId();
  }
  int Channel(int parent, const std::string& name, int item_kind = kind::kSeen) {
    auto c = NewRecord();
    c->WithLock([&](ProfileValues& v) {
      v.ParentId = parent;
      v.Kind = item_kind;
      v.Name = name;
      v.Location = "http://example.test/" + name;
      v.SubjectDir = "Subj00/";
      v.ChannelDir = "chn" + std::to_string(v.Id % 1000 + 100);
      v.VersionTag = "00";
      v.LastVersionTag = "00";
      v.SourceExt = ".htm";
      v.FileExt = ".htm";
      v.CreatedTime = static_cast<field_type::Time>(LocalTime(1997, 6, 1, 9, 0));
    });
    return c->GetId();
  }
  // A Channel under `parent` updated once a day at hour:minute.
  int Daily(int parent, int hour, int minute) {
    const int c = Channel(parent, "daily");
    Item(c)->WithLock([&](ProfileValues& v) {
      v.RepeatMode = 0;
      v.DailyHour = hour;
      v.DailyMinute = minute;
    });
    return c;
  }
  // Inserts tree entries for every record, in table order, as the load pass.
  void ShowAll() {
    for (const auto& item : doc.Items()) model.InsertEntry({item->GetId(), false, false});
  }
  // Applies what was posted so far to the model.
  void Drain() {
    for (const auto& m : queue.Take()) model.Apply(m);
  }
  std::shared_ptr<CProfile> Item(int id) { return doc.FindItem(id); }
  int ImageOf(int id) {
    auto entry = model.Entry(id);
    return entry ? entry->image : -1;
  }

  Sandbox sandbox;
  ScriptedUi ui;
  TreeMessageQueue queue;
  FakeClock clock;
  PlainSecretBox secrets;
  CWathDoc doc;
  TreeModel model;
};

}  // namespace tl::test
