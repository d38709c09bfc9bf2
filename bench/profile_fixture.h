// A profile as a user's grows it: one Subject for every 50 Channels, text
// lengths as real Channels have them, every tenth with a login. For the
// profile benchmarks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/profile.h"

namespace tl::bench {

// The records of `channels` Channels and their Subjects, in table order.
// The records are in this version's form (nothing for the load pass to
// upgrade), as a profile saved by this program holds them.
inline std::vector<std::shared_ptr<CProfile>> MakeProfile(int channels) {
  std::vector<std::shared_ptr<CProfile>> records;
  int id = 1;
  int subject = 0;
  int subject_id = 0;
  std::string subject_dir;
  for (int n = 0; n < channels; ++n) {
    if (n % 50 == 0) {
      auto s = std::make_shared<CProfile>(id);
      s->SetParentId(id);
      s->SetKind(kind::kSubject);
      s->SetRecordVersion(kCurrentRecordVersion);
      subject_dir = "Subjec" + std::to_string(10 + subject % 90) + "/";
      s->SetSubjectDir(subject_dir);
      s->SetName("Subject " + std::to_string(subject++));
      subject_id = id;
      records.push_back(std::move(s));
      ++id;
    }
    auto c = std::make_shared<CProfile>(id);
    c->SetParentId(subject_id);
    c->SetKind(n % 3 == 0 ? kind::kUnseen : kind::kSeen);
    c->SetRecordVersion(kCurrentRecordVersion);
    c->SetSubjectDir(subject_dir);
    c->SetChannelDir("Channe" + std::to_string(n % 1000));
    c->SetVersionTag("00");
    c->SetSourceExt(".html");
    c->SetFileExt(".htm");
    c->SetLastVersionTag("05");
    c->SetName("Example Daily News, section " + std::to_string(n));
    c->SetLocation("http://www.example.com/news/section-" + std::to_string(n) + "/index.html");
    c->SetDescription("Headlines and the latest updates of section " + std::to_string(n));
    c->SetCheckStamp(
        "HTTP/1.0 200 OK\nDate: Tue, 06 May 1997 10:30:00 GMT\nServer: Apache/1.2\n"
        "Last-Modified: Mon, 05 May 1997 18:12:44 GMT\nContent-Length: " +
        std::to_string(8000 + n % 5000) + "\nContent-Type: text/html\n");
    if (n % 5 == 0) c->SetKeywords("\"Chicago Bulls\" OR music* AND jazz");
    if (n % 10 == 0) {
      c->SetUserId("reader" + std::to_string(n));
      c->SetPassword("pass-" + std::to_string(n * 7919));
    }
    if (n % 20 == 0) c->SetLastError("*** Server not responding");
    c->SetCreatedTime(862900000 + n);
    c->SetLastChangeTime(863000000 + n);
    c->SetLastMonitoredTime(863100000 + n);
    c->SetSuccessCount(n % 400);
    c->SetFailureCount(n % 17);
    records.push_back(std::move(c));
    ++id;
  }
  return records;
}

// How many records MakeProfile(channels) makes.
inline std::size_t RecordCount(int channels) { return channels + (channels + 49) / 50; }

}  // namespace tl::bench
