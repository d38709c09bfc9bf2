// An update worker run on the test thread against scripted HTTP results:
// a Subject with one Channel, a cache and a working directory in a sandbox.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "model/cache_files.h"
#include "model/cache_layout.h"
#include "support/sandbox.h"
#include "support/schedule_fixture.h"
#include "update/update_worker.h"

namespace tl::test {

// Results by location: each request takes the next scripted reply; the last
// one repeats until a new reply is scripted for that location. A GET writes
// the reply's body to the file it was given.
class ScriptedFetcher : public PageFetcher {
 public:
  struct Reply {
    std::string result;  // the client's text
    std::string body;
    std::function<void()> during;  // runs while the request is "on the wire"
    bool not_found = false;
  };
  void OnHead(const std::string& location, Reply reply) { Add(head_[location], reply); }
  void OnGet(const std::string& location, Reply reply) { Add(get_[location], reply); }
  // Drops what was scripted for the location before.
  void OnlyGet(const std::string& location, Reply reply) {
    {
      std::lock_guard guard(mutex_);
      get_[location] = Script{};
    }
    OnGet(location, std::move(reply));
  }

  FetchResult Head(const std::string& location, const FetchControl& control) override {
    return Answer(head_, "HEAD " + location, location, nullptr, control);
  }
  FetchResult GetToFile(const std::string& location, const std::string& path,
                        const FetchControl& control) override {
    return Answer(get_, "GET " + location, location, &path, control);
  }

  std::vector<std::string> calls() const {
    std::lock_guard guard(mutex_);
    return calls_;
  }
  std::vector<std::string> files() const {
    std::lock_guard guard(mutex_);
    return files_;
  }

 private:
  struct Script {
    std::deque<Reply> replies;
    bool repeating = false;  // the last reply has been served and now repeats
  };
  void Add(Script& script, Reply reply) {
    std::lock_guard guard(mutex_);
    if (script.repeating) script.replies.clear();
    script.repeating = false;
    script.replies.push_back(std::move(reply));
  }
  // The result as the client would give it for the scripted text; the
  // request "receives" the text and the body.
  static FetchResult ResultOf(const Reply& reply, const FetchControl& control) {
    FetchResult result;
    result.text = reply.result;
    result.outcome = ClassifyFetchText(reply.result);
    if (result.outcome == FetchOutcome::kSuccess) result.header = reply.result;
    if (result.outcome == FetchOutcome::kReference)
      result.new_location = reply.result.substr(std::string_view("*** Reference - ").size());
    result.not_found = reply.not_found;
    result.bytes = static_cast<std::int64_t>(reply.result.size() + reply.body.size());
    if (control.received) control.received(static_cast<long>(result.bytes));
    return result;
  }
  FetchResult Answer(std::map<std::string, Script>& scripts, const std::string& call,
                     const std::string& location, const std::string* path,
                     const FetchControl& control) {
    Reply reply;
    {
      std::lock_guard guard(mutex_);
      calls_.push_back(call);
      if (path) files_.push_back(std::filesystem::path(*path).filename().string());
      auto& script = scripts[location];
      if (script.replies.empty()) {
        reply.result = "*** Error - Could not Complete Connection to Retrieve Selected Information";
        return ResultOf(reply, control);
      }
      reply = script.replies.front();
      if (script.replies.size() > 1)
        script.replies.pop_front();
      else
        script.repeating = true;
    }
    if (path) WriteFile(*path, reply.body);
    if (reply.during) reply.during();
    return ResultOf(reply, control);
  }

  mutable std::mutex mutex_;
  std::map<std::string, Script> head_, get_;
  std::vector<std::string> calls_;
  std::vector<std::string> files_;
};

inline std::string Header(const std::string& last_modified = "") {
  std::string h = "HTTP/1.0 200 OK\r\nContent-Type: text/html";
  if (!last_modified.empty()) h += "\r\nLast-Modified: " + last_modified;
  return h;
}

inline std::string Page(const std::string& title, const std::string& body) {
  return "<html><head><title>" + title + "</title></head><body>\n" + body + "\n</body></html>\n";
}

// Fails the first move to, or removal of, each path it is given (EACCES,
// EROFS), or every move.
class FailingFiles : public CacheFileOps {
 public:
  std::set<std::string> refused;
  bool refuse_every_move = false;
  int Remove(const std::string& path) override {
    return refused.erase(path) ? EROFS : CacheFileOps::Remove(path);
  }
  int Rename(const std::string& from, const std::string& to) override {
    return refused.erase(to) || refuse_every_move ? EACCES : CacheFileOps::Rename(from, to);
  }
};

class WorkerFixture : public DocFixture {
 protected:
  WorkerFixture() {
    cache = doc.cache_dir();
    work_dir = sandbox.dir() + "Work/";
    std::filesystem::create_directories(cache + "Subj00/");
    std::filesystem::create_directories(work_dir);
    s = Subject("S");
    c = Channel(s, "chan", kind::kNeverRetrieved);
    Item(c)->SetLocation(kLocation);
    env.doc = &doc;
    env.tree = &queue;
    env.ui = &ui;
    env.clock = &clock;
    env.fetcher = &fetcher;
    env.cache_dir = cache;
    env.working_dir = work_dir;
    env.retries = 3;
    env.warning_count = 10;
    env.tree_lock = &tree_lock;
  }

  // Runs one update of the item as the scheduler would start it.
  void Update(int id, int slot = 0) {
    Item(id)->SetUpdateState(state::kUpdating);
    UpdateWorkerMain(UpdateWorkerStart{&env, Item(id), slot});
  }
  // The messages posted so far, applied to the tree model; the worker-done
  // messages are answered.
  std::vector<MsgWorkerDone> Done() {
    std::vector<MsgWorkerDone> done;
    for (const auto& m : queue.Take()) {
      if (const auto* d = std::get_if<MsgWorkerDone>(&m)) done.push_back(*d);
      model.Apply(m);
    }
    return done;
  }
  std::string Version(int id, int n) { return VersionPath(cache, *Item(id), n); }
  bool Exists(const std::string& path) { return std::filesystem::exists(path); }
  // Older-version records of an item, by tag.
  std::map<std::string, std::shared_ptr<CProfile>> Older(int id) {
    std::map<std::string, std::shared_ptr<CProfile>> out;
    for (const auto& item : doc.Items())
      if (item->GetParentId() == id && kind::IsOlderVersion(item->GetKind()))
        out[item->GetVersionTag()] = item;
    return out;
  }

  static constexpr const char* kLocation = "http://www.site.test/news/index.htm";
  std::string cache, work_dir;
  int s = 0, c = 0;
  ScriptedFetcher fetcher;
  std::mutex tree_lock;
  UpdateWorkerEnv env;
};

}  // namespace tl::test
