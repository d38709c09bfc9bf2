// The state of one update worker run, shared by the files that implement it:
// update_worker.cpp (work list, requests, end of the update),
// update_worker_store.cpp (preparation, version rotation, counting in the
// parents) and link_follow_pages.cpp (page items of a Channel with Links).
// Internal to the worker; nothing outside src/update includes it.
#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/profile.h"
#include "update/link_follow.h"
#include "update/update_worker.h"

namespace tl {

class UpdateWorkerRun {
 public:
  UpdateWorkerRun(const UpdateWorkerEnv& env, std::shared_ptr<CProfile> item, int slot);
  void Run();

 private:
  // How a step left the run.
  enum class Flow { kGoOn, kEnded };

  struct Retrieval {
    bool retrieved = false;
    std::string header;    // the client's result for a retrieved page
    std::string location;  // where it came from (after a move)
  };

  // update_worker.cpp
  void Start();
  Flow Visit(std::size_t index);
  Flow UpToDateCheck(std::size_t index, const std::string& location, bool& retrieve);
  Flow Retrieve(std::size_t index, Retrieval& retrieval);
  // A "*** Reference - " answer: the entry goes on at `moved_to`. True when
  // the request is to be repeated there; `moves` counts the moves so far.
  bool TakeMove(std::size_t index, Retrieval& retrieval, const std::string& moved_to, int moves);
  // The login rule; true when the user gave new credentials (repeat the
  // request without counting it).
  bool AskLogin(std::size_t index, const std::string& location);
  void EntryFailed(std::size_t index, const std::string& result);
  // Times one request into TransferStart and TransferTime and takes its
  // not-found flag into PageFound.
  FetchResult Timed(const std::function<FetchResult(const FetchControl&)>& request);
  bool StopRequested() const;
  void EndOfUpdate();
  void StopPath();
  // A record the run needs has gone: the item goes back to rest and the slot
  // is handed back, nothing else.
  void EndAtOnce();
  int RestingImageNow(bool subject_rule) const;
  void PostImage(int id, int image);
  std::time_t Now() const;
  std::string KnownPath(const std::string& location) const;

  // update_worker_store.cpp
  Flow PrepareAndStore(std::size_t index, const Retrieval& retrieval, const std::string& stored);
  // Both set CheckStamp to `header` once the version is stored; a file that
  // cannot be moved or removed fails the update and leaves the records as
  // the files are.
  Flow StoreVersion(const std::string& header, std::time_t prepared_at, bool retained);
  Flow RotateVersions(const std::string& header, std::time_t prepared_at);
  // Moves the older files, the current one and the new one a tag down the
  // line (`last` the oldest tag afterwards); when one cannot move, the moves
  // made are undone and *error is its errno.
  bool MoveVersionFiles(const ProfileValues& v, int last, int* error);
  // The update fails with the reason `error`; the new version is dropped.
  Flow StoringFailed(int error);
  CacheFileOps& Files() const;
  // Adds one unseen child to `first` and every ancestor up to its Subject.
  // `first_may_be_missing`: a missing first record counts nothing and is no
  // error.
  Flow CountInParents(int first, bool first_may_be_missing);

  // link_follow_pages.cpp
  void FillKnownPages();
  void CollectStoredLinks(const std::string& location, const std::string& stored);
  Flow CreatePageItem(const std::string& location, const std::string& title,
                      const std::string& header, std::time_t now);

  const UpdateWorkerEnv& env_;
  std::shared_ptr<CProfile> item_;
  int slot_;
  int id_ = 0;
  std::string retrieval_file_;    // "web" + slot + FileExt
  std::string preparation_file_;  // "tmp" + slot + FileExt

  std::vector<WorkEntry> work_;
  std::vector<std::pair<std::string, std::string>> known_;  // location, stored file
  std::vector<std::string> links_;                          // of the entry being visited
  std::string site_;

  bool failed_ = false;
  bool new_version_ = false;
  bool notify_ = true;
  std::string last_result_;  // entry 0's last result
};

}  // namespace tl
