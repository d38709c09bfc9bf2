// Makes a home for one desktop or command-line run with a large tree: a
// password key, and a working directory whose profile holds CHANNELS Channels
// (default 65,535) in Subjects of PER_SUBJECT (default 256) each.
//
//   tree_workdir HOME [CHANNELS [PER_SUBJECT]]
//
// The programs find it with XDG_CONFIG_HOME=HOME/config and
// XDG_DATA_HOME=HOME/data (the working directory is HOME/data/tidelantern/).
// The Channels are a mix a user's tree has: never retrieved, unseen and seen
// pages, Channels that follow links, some with a login and some whose last
// update failed, so every kind of label, image and colour shows. None is
// scheduled or updates on start, and their locations are on a loopback port
// nothing listens on, so a run that is left alone fetches nothing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "model/profile_file.h"
#include "settings/secrets.h"

namespace {

using tl::CProfile;

std::string Digits(int value, int width) {
  std::string text = std::to_string(value);
  return std::string(text.size() < static_cast<std::size_t>(width) ? width - text.size() : 0, '0') +
         text;
}

std::shared_ptr<CProfile> MakeSubject(int id, int number) {
  auto s = std::make_shared<CProfile>(id);
  s->SetParentId(id);
  s->SetKind(tl::kind::kSubject);
  s->SetRecordVersion(tl::kCurrentRecordVersion);
  s->SetSubjectDir("Subj" + Digits(number, 4) + "/");
  s->SetName("Subject " + std::to_string(number) + (number % 3 == 0 ? " - news and weather" : ""));
  s->SetScheduled(0);
  s->SetCreatedTime(862900000);
  return s;
}

std::shared_ptr<CProfile> MakeChannel(int id, const CProfile& subject, int number) {
  // Kinds in the proportions of a tree that has been monitored for a while.
  static const int kKinds[] = {
      tl::kind::kSeen,           tl::kind::kSeen, tl::kind::kUnseen, tl::kind::kSeen,
      tl::kind::kNeverRetrieved, tl::kind::kSeen, tl::kind::kUnseen, tl::kind::kChannelFollowing};
  const int kind = kKinds[number % 8];
  auto c = std::make_shared<CProfile>(id);
  c->SetParentId(subject.GetId());
  c->SetKind(kind);
  c->SetRecordVersion(tl::kCurrentRecordVersion);
  c->SetSubjectDir(subject.GetSubjectDir());
  c->SetChannelDir("Chan" + Digits(number % 10000, 4));
  c->SetVersionTag("00");
  c->SetSourceExt(".html");
  c->SetFileExt(".htm");
  c->SetLastVersionTag(kind == tl::kind::kNeverRetrieved ? "00" : "03");
  c->SetName("Example Daily News, section " + std::to_string(number) +
             (number % 5 == 0 ? " (world, business and sports)" : ""));
  c->SetLocation("http://127.0.0.1:9/news/section-" + std::to_string(number) + "/index.html");
  c->SetDescription("Headlines of section " + std::to_string(number));
  c->SetScheduled(0);
  if (kind == tl::kind::kChannelFollowing) {
    c->SetFollowLinks(1);
    c->SetLinkDepth(1 + number % 3);
  }
  if (kind != tl::kind::kNeverRetrieved)
    c->SetCheckStamp(
        "HTTP/1.0 200 OK\nLast-Modified: Mon, 05 May 1997 18:12:44 GMT\nContent-Length: " +
        std::to_string(8000 + number % 5000) + "\n");
  if (number % 7 == 0) c->SetKeywords("\"Chicago Bulls\" OR music* AND jazz");
  if (number % 40 == 0) {
    c->SetUserId("reader" + std::to_string(number));
    c->SetPassword("pass-" + std::to_string(number * 7919));
  }
  if (number % 13 == 0) {
    c->SetConsecutiveFailures(1 + number % 4);
    c->SetFailureCount(1 + number % 4);
    c->SetLastError("*** Server not responding");
  }
  c->SetCreatedTime(862900000 + number);
  if (kind != tl::kind::kNeverRetrieved) {
    c->SetLastChangeTime(863000000 + number);
    c->SetLastMonitoredTime(863100000 + number);
    c->SetSuccessCount(1 + number % 400);
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: %s HOME [CHANNELS [PER_SUBJECT]]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path home = std::filesystem::absolute(argv[1]);
  const int channels = argc > 2 ? std::atoi(argv[2]) : 65535;
  const int per_subject = argc > 3 ? std::atoi(argv[3]) : 256;
  if (channels < 0 || per_subject < 1) {
    std::fprintf(stderr, "CHANNELS must be 0 or more, PER_SUBJECT 1 or more\n");
    return 2;
  }
  ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  std::string error;
  const auto secrets = tl::OpenSecretBox(tl::DefaultKeyFile(), &error);
  if (!secrets) {
    std::fprintf(stderr, "the password key cannot be used: %s\n", error.c_str());
    return 1;
  }

  std::vector<std::shared_ptr<CProfile>> records;
  records.reserve(static_cast<std::size_t>(channels + channels / per_subject + 1));
  std::shared_ptr<CProfile> subject;
  for (int n = 0; n < channels; ++n) {
    if (n % per_subject == 0) {
      subject = MakeSubject(static_cast<int>(records.size()), n / per_subject + 1);
      records.push_back(subject);
    }
    auto channel = MakeChannel(static_cast<int>(records.size()), *subject, n);
    if (channel->GetKind() == tl::kind::kUnseen) subject->IncUnseen();
    records.push_back(std::move(channel));
  }

  const std::filesystem::path cache = home / "data" / "tidelantern" / "Cache";
  std::filesystem::create_directories(cache);
  for (const auto& record : records)
    if (record->GetKind() == tl::kind::kSubject)
      std::filesystem::create_directories(cache / record->GetSubjectDir());
  const std::string profile = (cache / "Marrowv.prf").string();
  if (tl::ReplaceFileAtomically(profile, tl::WriteProfile(records, *secrets)) != 0) {
    std::perror(profile.c_str());
    return 1;
  }
  std::printf("%s: %zu records\n", profile.c_str(), records.size());
  return 0;
}
