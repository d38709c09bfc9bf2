// The monitoring engine in one piece, for the front ends: the tree model,
// the scheduler, the update workers, the single-page fetch thread of the
// Administrative items and the message loop, wired to one
// document. The desktop drives it from its event loop (ProcessPending, the
// one-minute tick, the commands); the command line uses Update and Run.
//
// Threads: construct, call and destroy on the front end's thread. Only
// PostCommand may be called from another thread (a stop request arriving
// from another process): the command then runs on the loop's thread.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "model/doc.h"
#include "net/http_client.h"
#include "publish/ftp_upload.h"
#include "publish/publisher.h"
#include "schedule/scheduler.h"
#include "schedule/tree_message_queue.h"
#include "schedule/tree_model.h"
#include "schedule/tree_view.h"
#include "settings/app_values.h"
#include "update/page_fetch.h"
#include "update/page_render.h"
#include "update/update_worker_http.h"
#include "update/update_worker_pool.h"

namespace tl {

// One finished update, as `update` and `run` print it.
struct FinishedUpdate {
  int id = 0;
  std::string name;
  bool failed = false;
  bool stopped = false;  // ended by a stop request, with nothing recorded
  std::string last_error;
  int kind = 0;
};

class Monitor {
 public:
  // `queue` must be the sink the document posts to. `auto_update` is the
  // automatic schedule's start value (EnableMonitorOnStartup for the
  // desktop and `run`; off for `update`). `model`: a tree model the front
  // end already drains into (there must be one per document); without it the
  // monitor makes its own.
  Monitor(CWathDoc& doc, TreeMessageQueue& queue, const Clock& clock, UserInterfacePort& ui,
          const AppValues& app, bool auto_update, TreeModel* model = nullptr);
  ~Monitor();  // stops nothing: call Shutdown first; waits for the threads

  // Runs the document's load pass with the scheduler attached and applies
  // the messages it posted (tree entries, the first step).
  void LoadPass();

  // Called on the loop's thread for every update that ends.
  void SetFinishedListener(std::function<void(const FinishedUpdate&)> listener);

  // `update`: queues the items as "Update Current Channel Now" does (or every
  // Channel as "Update ALL Channels Now"), then dispatches until no update
  // runs and no waiting item can start. Answers the finished updates in the
  // order they ended. A `stop` request ends the dispatching early; the
  // updates still running are then for Shutdown to stop.
  std::vector<FinishedUpdate> Update(const std::vector<int>& ids, bool all,
                                     std::stop_token stop = {});

  // `run`: the one-minute scheduler until `stop` is requested.
  void Run(std::stop_token stop, std::chrono::milliseconds period = std::chrono::minutes(1));

  // Shutdown: stop requests to every updating item, waits at most `max_wait`
  // for the workers. True when they all ended.
  bool Shutdown(std::chrono::milliseconds max_wait = std::chrono::minutes(3));

  // Runs `command` on the loop's thread at its next turn (Run or Update).
  void PostCommand(std::function<void()> command);

  // Updates that another process waits for (loop thread only): `finished`
  // gets each of the `pending` items' updates as it ends. The monitor holds
  // the watch until its pending set is empty.
  struct UpdateWatch {
    std::set<int> pending;
    std::function<void(const FinishedUpdate&)> finished;
  };
  void Watch(std::shared_ptr<UpdateWatch> watch);
  // Takes out of every watch the items that rest with no update on its way
  // (stopped while waiting, deleted), and drops the watches left empty.
  void SettleWatches();

  // New proxy and pause values for the requests that start from now on.
  void SetHttpOptions(HttpOptions options) { http_settings_.Set(std::move(options)); }
  HttpOptions http_options() const { return http_settings_.Get(); }

  CWathDoc& doc() { return doc_; }
  TreeModel& model() { return model_; }
  UpdateScheduler& scheduler() { return scheduler_; }
  TreeView& view() { return view_; }
  ChannelGuidePublisher& publisher() { return publisher_; }
  const AppValues& app() const { return app_; }
  // The front end's part of the publisher's hooks (its progress box, the
  // automatic upload); the scheduler's part is filled in here.
  void SetPublisherHooks(PublisherHooks hooks);
  // The upload after publishing; its status box's hooks likewise.
  GuideUploader& uploader() { return uploader_; }
  void SetUploadHooks(UploadHooks hooks);
  // Publishes and uploads: once the run has started, `ask` gives the upload's
  // values (nullopt: no upload), and the upload waits for the run. False
  // when nothing was uploaded: the run could not start or `ask` declined.
  bool PublishAndUpload(const std::function<std::optional<UploadRequest>()>& ask);

 private:
  void Finished(int id, bool failed);
  bool StartAdminFetch(std::shared_ptr<CProfile> item, int slot);

  CWathDoc& doc_;
  HttpSettingsSource http_settings_;
  WorkerHttpFetcher fetcher_;
  ProcessRenderer renderer_;  // tidelantern-render beside the program
  UpdateWorkerPool pool_;
  WorkerHttpFetcher admin_fetcher_;
  PageFetchEnv admin_env_;
  std::jthread admin_thread_;
  std::unique_ptr<TreeModel> own_model_;
  TreeModel& model_;
  UpdateScheduler scheduler_;
  TreeView view_;
  const AppValues& app_;
  ChannelGuidePublisher publisher_;
  GuideUploader uploader_;
  std::function<void(const FinishedUpdate&)> listener_;
  std::vector<FinishedUpdate>* collecting_ = nullptr;
  std::vector<std::shared_ptr<UpdateWatch>> watches_;
};

}  // namespace tl
