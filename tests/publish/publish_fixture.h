// A small tree with stored versions for the publisher tests: the Subject
// "News" with an updated Channel that keeps an older version, a seen one, a
// Channel with Links holding two pages, a Channel after that section and one
// never retrieved; the Subject "Quiet" with one seen Channel; the Subject
// "Harbour" with the entry cases "News" lacks; the Subject "Hidden", left out
// of the guide.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "present/version_fixture.h"
#include "publish/image_localise.h"
#include "publish/publish_run.h"
#include "support/schedule_fixture.h"

namespace tl::test {

// Builds a small profile tree with version files on disk and runs the publisher on it. BuildTree
// comes first; a test then takes a job from Job, changes what it needs and hands it to Publish,
// which wires the fixture's document, ui and clock into the run. Published and Exists look at the
// result below the publish directory. Directory strings end in a slash throughout, because file
// names are appended to them directly.
inline const std::string kSuppliedDir = std::string(TL_SOURCE_DATA_DIR) + "Publish/";

// The logo source is relative and the same in all pages, so pages of one Subject share one image
// address. The closing TITLE tag is on the same line as the title, where the title marks are
// inserted.
inline std::string PageWithTitle(const std::string& title, const std::string& body) {
  return "<HTML><HEAD><TITLE>" + title + "</TITLE></HEAD>\n<BODY>\n<IMG SRC=\"logo.gif\">\n<P>" +
         body + "</P>\n</BODY></HTML>\n";
}

class PublishFixture : public DocFixture {
 protected:
  // A fixed time keeps the dates in the published pages equal from run to run.
  PublishFixture() { clock.Set(LocalTime(1997, 6, 16, 15, 45)); }

  int MakeSubject(const std::string& name, const std::string& dir) {
    const int id = Subject(name);
    Item(id)->WithLock([&](ProfileValues& v) {
      v.SubjectDir = dir;
      v.Description = name + " of the day";
    });
    return id;
  }
  // Version 0 is the current one and higher numbers are older. With older_versions 1 the loop
  // writes version 1, then version 0, and the tag becomes "01"; BuildTree passes only 0 or 1, the
  // counts this tag fits.
  int MakeChannel(int parent, const std::string& name, int item_kind, const std::string& dir,
                  int older_versions = 0) {
    const int id = Channel(parent, name, item_kind);
    auto item = Item(id);
    item->WithLock([&](ProfileValues& v) {
      v.SubjectDir = dir;
      v.Description = "About " + name;
      v.LastVersionTag = older_versions ? "01" : "00";
      // One hour per Id gives each Channel its own time: Id 3 gets 11:00 on June 15. Creating
      // items in another order can therefore change dates in the checked-in pages.
      v.LastChangeTime = static_cast<field_type::Time>(LocalTime(1997, 6, 15, 8, 0)) + 3600 * v.Id;
    });
    // These two kinds get no version files; their values are set all the same.
    if (item_kind == kind::kChannelFollowing || item_kind == kind::kNeverRetrieved) return id;
    for (int n = older_versions; n >= 0; --n)
      WriteVersion(sandbox, doc.cache_dir(), *item, n,
                   PageWithTitle(name, name + " text of version " + std::to_string(n)), DateOf(n));
    return id;
  }

  void BuildTree() {
    news = MakeSubject("News", "News00/");
    front = MakeChannel(news, "Front Page", kind::kUnseen, "News00/", 1);
    sport = MakeChannel(news, "Sport", kind::kSeen, "News00/");
    archive = MakeChannel(news, "Music Archive", kind::kChannelWithPages, "News00/");
    // Keywords set here also give the pages below this Channel their highlight pages, which the
    // Jazz Page check relies on.
    Item(archive)->SetKeywords("jazz");
    jazz = MakeChannel(archive, "Jazz Page", kind::kUnseen, "News00/");
    blues = MakeChannel(archive, "Blues Page", kind::kSeen, "News00/");
    weather = MakeChannel(news, "Weather", kind::kSeen, "News00/");
    fresh = MakeChannel(news, "Not Yet", kind::kNeverRetrieved, "News00/");
    quiet = MakeSubject("Quiet", "Quiet00/");
    calm = MakeChannel(quiet, "Calm", kind::kSeen, "Quiet00/");
    // The remaining entry templates.
    harbour = MakeSubject("Harbour", "Harbou00/");
    MakeChannel(harbour, "Pictures", kind::kUnseen, "Harbou00/");
    MakeChannel(harbour, "Letters", kind::kSeen, "Harbou00/", 1);
    const int ferries = MakeChannel(harbour, "Ferries", kind::kChannelWithPages, "Harbou00/");
    MakeChannel(ferries, "Timetable", kind::kUnseen, "Harbou00/");
    MakeChannel(ferries, "Fares", kind::kSeen, "Harbou00/");
    MakeChannel(ferries, "Routes", kind::kUnseen, "Harbou00/", 1);
    MakeChannel(ferries, "Notices", kind::kSeen, "Harbou00/", 1);
    hidden = MakeSubject("Hidden", "Hidden00/");
    // Its Channel is unseen and has a version, so only this flag keeps the Subject out of the
    // guide.
    Item(hidden)->SetInChannelGuide(0);
    MakeChannel(hidden, "Secret", kind::kUnseen, "Hidden00/");
    ShowAll();
    Drain();
  }

  // Returns a fresh job each time, so changes made by one run do not reach the next. The publish
  // directory is given in two places and both must agree.
  PublishJob Job() const {
    PublishJob job;
    job.publish_dir = publish_dir();
    job.supplied_dir = kSuppliedDir;
    job.cache_dir = doc.cache_dir();
    job.app_title = "Tidelantern";
    job.publish.publish_directory = publish_dir();
    return job;
  }
  // The defaults mean no replaced write call and no image handling. Drain runs before the result
  // is returned, so checks on kinds and tree images come after it.
  PublishResult Publish(const PublishJob& job, WriteCall write = {},
                        ImageLocaliser* localiser = nullptr) {
    PublishEnv env;
    env.doc = &doc;
    env.ui = &ui;
    env.clock = &clock;
    env.write = std::move(write);
    env.localiser = localiser;
    const PublishResult result = RunPublish(job, env);
    Drain();
    return result;
  }
  std::string publish_dir() const { return sandbox.dir() + "Pub/"; }
  std::string Published(const std::string& name) const { return ReadFile(publish_dir() + name); }
  bool Exists(const std::string& name) const {
    return std::filesystem::exists(publish_dir() + name);
  }

  // All ids are 0 until BuildTree has run.
  int news = 0, front = 0, sport = 0, archive = 0, jazz = 0, blues = 0, weather = 0, fresh = 0;
  int quiet = 0, calm = 0, harbour = 0, hidden = 0;
};

}  // namespace tl::test
