// Publishing a Channel Guide of 1,000 Channels (10 Subjects of 100 seen
// Channels, one stored version of about 20 KB each, no older versions) against
// a plain copy of the same files. Items per second are Channels published (or
// files copied); bytes per second count the stored versions.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "model/doc.h"
#include "publish/publish_run.h"
#include "schedule/tree_message_queue.h"
#include "settings/secrets.h"
#include "support/fake_clock.h"
#include "support/stand_ins.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Builds one guide, on disk and as records in a document, and times two ways of writing it out.
// Both benchmarks reach it through one shared object, so the first to run pays for the build
// before its timed loop starts. The constructor stores each page at the path its record describes
// and also keeps that path in a list: the publishing run works from the document, the copy from
// the list. Both outputs go beside the cache in one temporary directory, which is removed at
// program exit.
constexpr int kSubjects = 10;
constexpr int kChannelsPerSubject = 100;

// Whole filler lines of 81 bytes are added until the page reaches 20,000 bytes, so with the 15
// closing bytes a page has between 20,015 and 20,095.
std::string StoredPage(int n) {
  std::string page =
      "<!--1 2 3-->\n<BASE HREF=\"http://example.test/\">\n<HTML><HEAD><TITLE>Channel " +
      std::to_string(n) + "</TITLE></HEAD>\n<BODY>\n";
  while (page.size() < 20000)
    page += "<P><!--mV1-->The tide, the lantern and the harbour, line by line.<!--/mV1--></P>\n";
  return page + "</BODY></HTML>\n";
}

struct Guide {
  test::SilentUi ui;
  TreeMessageQueue queue;
  test::FakeClock clock{867049260};
  test::ClearSecretBox box;
  // The temporary name is written over the X's in place, hence the modifiable string. The slash at
  // the end matters because paths are made by plain joining.
  std::string dir = [] {
    std::string pattern = (fs::temp_directory_path() / "tl-publish-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return pattern + "/";
  }();
  // Members are built in the order they are declared, so the document must stay below the five it
  // is built from.
  CWathDoc doc{ui, queue, clock, box, dir + "Cache/"};
  std::vector<std::string> stored;
  std::size_t bytes = 0;

  Guide() {
    for (int s = 0; s < kSubjects; ++s) {
      const int subject = doc.NewItem();
      const std::string subject_dir = "Subj" + std::to_string(s) + "/";
      doc.FindItem(subject)->WithLock([&](ProfileValues& v) {
        // A Subject is its own parent; a Channel holds its Subject's id here.
        v.ParentId = v.Id;
        v.Kind = kind::kSubject;
        v.Name = "Subject " + std::to_string(s);
        v.SubjectDir = subject_dir;
        v.InChannelGuide = 1;
      });
      doc.tree_order().Insert(subject, TreeOrder::kRoot, false);
      fs::create_directories(doc.cache_dir() + subject_dir);
      for (int c = 0; c < kChannelsPerSubject; ++c) {
        const int channel = doc.NewItem();
        // Starting at 100 keeps each number three digits wide, chn100 to chn199.
        const std::string channel_dir = "chn" + std::to_string(100 + c);
        doc.FindItem(channel)->WithLock([&](ProfileValues& v) {
          v.ParentId = subject;
          v.Kind = kind::kSeen;
          v.Name = "Channel " + std::to_string(c);
          v.Location = "http://example.test/" + std::to_string(c);
          v.SubjectDir = subject_dir;
          v.ChannelDir = channel_dir;
          v.FileExt = ".htm";
          v.LastVersionTag = "00";
          v.InChannelGuide = 1;
        });
        doc.tree_order().Insert(channel, subject, false);
        // The path must agree with the record's directory, prefix, version tag and extension:
        // Channel 5 of Subject 3 is Subj3/chn10500.htm under the cache.
        const std::string path = doc.cache_dir() + subject_dir + channel_dir + "00.htm";
        const std::string page = StoredPage(c);
        // The unnamed stream closes at the end of the statement, so the page is written out before
        // anything reads it.
        std::ofstream(path, std::ios::binary) << page;
        stored.push_back(path);
        bytes += page.size();
      }
    }
  }
  ~Guide() {
    // With an error code given, a failed removal is not thrown out of the destructor.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
};

Guide& TheGuide() {
  static Guide guide;
  return guide;
}

void BM_PublishGuide(benchmark::State& state) {
  Guide& guide = TheGuide();
  PublishJob job;
  job.publish_dir = guide.dir + "Pub/";
  job.supplied_dir = std::string(TL_SOURCE_DATA_DIR) + "Publish/";
  job.cache_dir = guide.doc.cache_dir();
  job.app_title = "Tidelantern";
  job.publish.publish_directory = job.publish_dir;
  PublishEnv env;
  env.doc = &guide.doc;
  env.ui = &guide.ui;
  env.clock = &guide.clock;
  for (auto _ : state) {
    const PublishResult result = RunPublish(job, env);
    if (!result.site_replaced) state.SkipWithError("the guide was not published");
  }
  state.SetItemsProcessed(state.iterations() * kSubjects * kChannelsPerSubject);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(guide.bytes));
}
BENCHMARK(BM_PublishGuide)->Unit(benchmark::kMillisecond);

// The floor: the same stored versions copied into one directory.
void BM_PlainCopy(benchmark::State& state) {
  Guide& guide = TheGuide();
  const std::string target = guide.dir + "Copy/";
  for (auto _ : state) {
    // Copying onto an existing file is an error, so the last round's copies must go first; this
    // removal is part of the measured time.
    fs::remove_all(target);
    fs::create_directories(target);
    // Copies are named by index because the Subjects reuse the same file names.
    for (std::size_t i = 0; i < guide.stored.size(); ++i)
      fs::copy_file(guide.stored[i], target + std::to_string(i) + ".htm");
  }
  state.SetItemsProcessed(state.iterations() * kSubjects * kChannelsPerSubject);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(guide.bytes));
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tl

BENCHMARK_MAIN();
