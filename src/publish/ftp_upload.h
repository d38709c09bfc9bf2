// The upload of the finished Channel Guide to an FTP server: waits for the
// publish run, then mirrors the site into one directory on the server
// (passive mode; TLS whenever the server offers it, its certificate
// checked). An "sftp://" server is reached over SSH instead, its key
// checked against the user's known_hosts. Nothing is deleted on the server.
//
// Threads: GuideUploader's members run on the front end's thread; the
// upload runs on its own thread and reaches the front end only through the
// hooks (called on that thread) and the user interface port.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace tl {

class UserInterfacePort;

struct UploadRequest {
  std::string
      server;  // a host name, an "ftp://" or an "sftp://" address (a port may follow the host)
  std::string user_name;
  std::string password;  // never logged or shown
  std::string remote_directory;
};

// The stored FTP settings as a request (the automatic upload, and what the
// manual dialog starts with).
struct PublishSettings;
UploadRequest UploadRequestFrom(const PublishSettings& settings);

// The stages the status box shows, in order; its bar runs 0 to 80 in steps
// of 20.
enum class UploadStage { kPublishDirectory, kImages, kNoFrame, kMainPages, kCache };

struct UploadHooks {
  std::function<void()> shown;                       // the status box comes up
  std::function<void(UploadStage)> stage;            // a stage starts
  std::function<void()> advance;                     // the bar moves one step
  std::function<void()> closed;                      // the status box goes
  std::function<void(bool paused)> pause_automatic;  // automatic publishing off / back on
  std::function<void()> ended;  // every end (the main window forgets the thread)
};

inline constexpr const char* kUploadSucceeded =
    "The Channel Guide has been successfully uploaded to the FTP server.";
inline constexpr const char* kUploadSucceededCaption = "Status of Uploading files to Ftp Server";

// The upload itself (on the calling thread): waits for `publish_done`, then
// sends the site in `publish_dir`. Answers true when the whole site was
// sent. `cancel` is checked between the stages and before each Subject.
bool UploadChannelGuide(const UploadRequest& request, const std::string& publish_dir,
                        UserInterfacePort& ui, std::atomic<bool>& publish_done,
                        std::atomic<bool>& cancel, const UploadHooks& hooks,
                        std::stop_token stop = {});

class GuideUploader {
 public:
  GuideUploader(UserInterfacePort& ui, std::atomic<bool>& publish_done)
      : ui_(ui), publish_done_(publish_done) {}
  ~GuideUploader();  // stops a wait for the publish run, waits for the thread

  void SetHooks(UploadHooks hooks) { hooks_ = std::move(hooks); }

  // Starts the upload thread; false while one runs.
  bool Start(UploadRequest request, std::string publish_dir);
  // The status box's button.
  void Cancel() { cancel_ = true; }
  bool idle() const { return idle_; }
  // How the last upload ended: the whole site sent.
  bool succeeded() const { return succeeded_; }
  void Join();

 private:
  UserInterfacePort& ui_;
  std::atomic<bool>& publish_done_;
  UploadHooks hooks_;
  std::atomic<bool> idle_{true};
  std::atomic<bool> cancel_{false};
  std::atomic<bool> succeeded_{false};
  std::jthread thread_;
};

}  // namespace tl
