/*
 * Wires the scheduler, the worker threads, the tree view, the publisher and the uploader to one
 * document. The scheduler starts an item in the worker pool or, through a seam, on the single
 * admin thread; their messages come back through the queue, which the view drains. Ended updates
 * arrive in Finished, which passes them to the collecting list, the listener and the watches.
 * Shutdown comes before destruction, since the destructor joins the threads without asking them to
 * stop.
 */
#include "schedule/monitor.h"

#include <system_error>

namespace tl {

namespace {

// The environment keeps the addresses of the Monitor's fetcher and renderer, so both are declared
// before the pool and outlive it.
UpdateWorkerEnv WorkerEnv(CWathDoc& doc, TreeMessageQueue& queue, const Clock& clock,
                          UserInterfacePort& ui, PageFetcher& fetcher, PageRenderer& renderer,
                          const AppValues& app) {
  UpdateWorkerEnv env;
  env.doc = &doc;
  env.tree = &queue;
  env.ui = &ui;
  env.clock = &clock;
  env.fetcher = &fetcher;
  env.renderer = &renderer;
  env.cache_dir = app.cache_dir;
  env.working_dir = app.working_dir;
  env.retries = app.retries;
  env.warning_count = app.warning_count;
  env.max_linked_pages = app.max_linked_pages;
  return env;
}

PageFetchEnv AdminEnv(CWathDoc& doc, TreeMessageQueue& queue, const Clock& clock,
                      UserInterfacePort& ui, PageFetcher& fetcher,
                      const HttpSettingsSource& http_settings, const AppValues& app) {
  PageFetchEnv env;
  env.doc = &doc;
  env.tree = &queue;
  env.ui = &ui;
  env.clock = &clock;
  env.fetcher = &fetcher;
  env.directories = CommandDirectoriesOf(app);
  env.http_settings = &http_settings;
  env.retries = app.retries;
  return env;
}

}  // namespace

// Members are built in the order of their declaration, not of this list. model_ binds either to
// the front end's tree model or to own_model_, so own_model_ has to stay declared before it.
Monitor::Monitor(CWathDoc& doc, TreeMessageQueue& queue, const Clock& clock, UserInterfacePort& ui,
                 const AppValues& app, bool auto_update, TreeModel* model)
    : doc_(doc),
      http_settings_(HttpOptionsFrom(app)),
      fetcher_(http_settings_),
      // One renderer per connection at most, as for the workers' requests.
      renderer_(RenderOptions{RendererBesideProgram(), app.connections}, http_settings_),
      pool_(WorkerEnv(doc, queue, clock, ui, fetcher_, renderer_, app)),
      admin_fetcher_(http_settings_, HttpProfile::PageFetch, "text/plain"),
      admin_env_(AdminEnv(doc, queue, clock, ui, admin_fetcher_, http_settings_, app)),
      own_model_(model ? nullptr : std::make_unique<TreeModel>(doc)),
      model_(model ? *model : *own_model_),
      scheduler_(doc, clock, SchedulerSettings{auto_update, app.connections},
                 [this](std::shared_ptr<CProfile> item, int slot) {
                   return pool_.Start(std::move(item), slot);
                 }),
      view_(queue, model_, scheduler_),
      app_(app),
      publisher_(doc, ui, clock, app),
      uploader_(ui, publisher_.publish_done()) {
  // Empty hooks still install the engine's own part, which is needed when the front end never sets
  // any.
  SetPublisherHooks({});
  SetUploadHooks({});
  scheduler_.SetFinishedListener([this](int id, bool failed) { Finished(id, failed); });
  SchedulerSeams seams;
  seams.check_auto_publish = [this] { publisher_.CheckAutomatic(); };
  seams.publish_done = [this] { publisher_.RunEnded(); };
  seams.start_admin_fetch = [this](std::shared_ptr<CProfile> item, int slot) {
    return StartAdminFetch(std::move(item), slot);
  };
  scheduler_.SetSeams(std::move(seams));
  doc_.AttachScheduler(&scheduler_);
}

Monitor::~Monitor() {
  // The threads use the document and this object's members, so they are joined before anything is
  // detached or destroyed.
  pool_.JoinAll();
  if (admin_thread_.joinable()) admin_thread_.join();
  doc_.AttachScheduler(nullptr);
}

void Monitor::SetPublisherHooks(PublisherHooks hooks) {
  // These three hooks replace whatever the caller put there; the caller's other hooks are kept.
  hooks.updates_running = [this] { return scheduler_.updates_active(); };
  hooks.set_publishing = [this](bool on) { scheduler_.SetPublishing(on); };
  hooks.start_automatic_upload = [this] {
    uploader_.Start(UploadRequestFrom(app_.settings.publish),
                    app_.settings.publish.publish_directory);
  };
  publisher_.SetHooks(std::move(hooks));
}

void Monitor::SetUploadHooks(UploadHooks hooks) {
  hooks.pause_automatic = [this](bool paused) { publisher_.PauseAutomatic(paused); };
  uploader_.SetHooks(std::move(hooks));
}

bool Monitor::PublishAndUpload(const std::function<std::optional<UploadRequest>()>& ask) {
  if (!uploader_.idle()) return false;
  // The uploader was built with this flag, so a true left by an earlier run is cleared before the
  // new run starts. If `ask` declines afterwards, the answer is false although the publish run was
  // started.
  publisher_.publish_done() = false;
  if (!publisher_.Publish()) return false;
  auto request = ask();
  return request && uploader_.Start(std::move(*request), app_.settings.publish.publish_directory);
}

void Monitor::LoadPass() {
  doc_.LoadPass();
  // The tree messages of the load pass are applied before the scheduler's first step; the second
  // call applies what that step posted.
  view_.ProcessPending();
  scheduler_.AfterInitialUpdate();
  view_.ProcessPending();
}

bool Monitor::StartAdminFetch(std::shared_ptr<CProfile> item, int slot) {
  // The previous run has posted its end before the scheduler starts another.
  if (admin_thread_.joinable()) admin_thread_.join();
  try {
    // The thread gets its own shared pointer to the record, which keeps the record alive if the
    // document drops it. A thread that cannot be created is answered with false instead of an
    // exception.
    admin_thread_ = std::jthread(
        [this, slot](std::shared_ptr<CProfile> record) {
          PageFetchMain(PageFetchStart{&admin_env_, std::move(record), slot});
        },
        std::move(item));
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void Monitor::SetFinishedListener(std::function<void(const FinishedUpdate&)> listener) {
  listener_ = std::move(listener);
}

void Monitor::Finished(int id, bool failed) {
  FinishedUpdate finished;
  finished.id = id;
  finished.failed = failed;
  if (auto item = doc_.FindItem(id)) {
    // For example, with ActiveSince 1000 and LastMonitoredTime 400 a failed update counts as
    // stopped; with 1010 it is an ordinary failure. For a deleted item the name, error and kind
    // keep their defaults.
    const ProfileValues v = item->Snapshot();
    finished.name = v.Name;
    finished.last_error = v.LastError;
    finished.kind = v.Kind;
    // Every update that is not stopped ends by noting when it monitored; a
    // stopped one leaves the time of the update before it.
    finished.stopped = failed && v.LastMonitoredTime < v.ActiveSince;
  }
  if (collecting_) collecting_->push_back(finished);
  if (listener_) listener_(finished);
  for (const auto& watch : watches_)
    if (watch->pending.erase(id) > 0 && watch->finished) watch->finished(finished);
  // Emptied watches go only after the loop, since erasing inside it would break the iteration. For
  // the same reason a `finished` callback must not add or settle watches.
  std::erase_if(watches_, [](const auto& watch) { return watch->pending.empty(); });
}

void Monitor::Watch(std::shared_ptr<UpdateWatch> watch) {
  watches_.push_back(std::move(watch));
  // Items already at rest would never report an end, so they leave the new watch at once, without
  // a call to `finished`.
  SettleWatches();
}

void Monitor::SettleWatches() {
  auto on_its_way = [this](int id) {
    auto item = doc_.FindItem(id);
    if (!item) return false;
    const int state = item->GetUpdateState();
    if (state == state::kWaiting || state == state::kUpdating || state == state::kStopRequested)
      return true;
    // A worker that has set its item to rest still holds the slot until its
    // end message is handled.
    for (int slot = 0; slot < scheduler_.max_connections(); ++slot)
      if (scheduler_.SlotItem(slot) == id) return true;
    return false;
  };
  for (const auto& watch : watches_)
    std::erase_if(watch->pending, [&](int id) { return !on_its_way(id); });
  std::erase_if(watches_, [](const auto& watch) { return watch->pending.empty(); });
}

std::vector<FinishedUpdate> Monitor::Update(const std::vector<int>& ids, bool all,
                                            std::stop_token stop) {
  std::vector<FinishedUpdate> finished;
  // Finished appends to this local list while the loop runs; the pointer is cleared before the
  // return so that it does not outlive the list.
  collecting_ = &finished;
  view_.ProcessPending();
  if (all) scheduler_.UpdateAll();
  for (int id : ids) scheduler_.UpdateCurrent(id);
  RunUpdatesUntilIdle(view_, std::move(stop));
  collecting_ = nullptr;
  return finished;
}

void Monitor::Run(std::stop_token stop, std::chrono::milliseconds period) {
  RunMonitor(view_, std::move(stop), period);
}

bool Monitor::Shutdown(std::chrono::milliseconds max_wait) {
  const bool ended = StopAndWait(view_, max_wait);
  if (ended) {
    // The threads are joined only when all updates ended. After a timeout a join could block far
    // beyond `max_wait`; that wait is left to the destructor.
    pool_.JoinAll();
    if (admin_thread_.joinable()) admin_thread_.join();
  }
  return ended;
}

void Monitor::PostCommand(std::function<void()> command) { view_.PostCommand(std::move(command)); }

}  // namespace tl
