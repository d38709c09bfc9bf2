/*
 * Turns the stored server setting into a root URL, then works through a fixed list of site
 * directories, entering or creating each one and sending its local files over a single libcurl
 * handle. GuideUploader::Start runs UploadChannelGuide on a new thread; that function sets the
 * login and protocol options once and leaves the requests to RemoteSession. RemoteSession sets
 * only what varies per request, so the login stays in force up to the last file. The atomics for
 * publish_done, cancel and idle are what both threads share. Directories go parent first, because
 * creating one needs its parent to exist.
 */
#include "publish/ftp_upload.h"

#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "base/ui_port.h"
#include "net/curl_handle.h"
#include "publish/site_files.h"
#include "settings/settings.h"

namespace tl {

namespace {

constexpr const char* kCannotCreate = "Can not create Directory";

// Removes spaces only; tabs and line breaks stay. Once a first non-space is found, a last one must
// exist too, so the length is valid: "  ab " has them at 2 and 3 and gives 2 characters.
std::string Trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The server value as the address of the login directory,
// "ftp://host[:port]/" or, for an "sftp://" value, "sftp://host[:port]/~/";
// empty after the message when it is neither.
std::string ServerAddress(const std::string& server, UserInterfacePort& ui) {
  CURLU* url = Curl()->url();
  if (!url) return std::string();
  std::string address;
  const std::string value = Trimmed(server);
  if (Curl()->url_set(url, CURLUPART_URL, value.c_str(), 0) != CURLUE_OK &&
      Curl()->url_set(url, CURLUPART_URL, ("ftp://" + value).c_str(), 0) != CURLUE_OK) {
    ui.Tell("Can not connect to the FTP Server", MessageIcon::Warning);
  } else {
    // Null at the start, so that a part the URL lacks, such as the port, is left out of the
    // address. The strings belong to libcurl and go back through its own free.
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    Curl()->url_get(url, CURLUPART_SCHEME, &scheme, 0);
    Curl()->url_get(url, CURLUPART_HOST, &host, 0);
    Curl()->url_get(url, CURLUPART_PORT, &port, 0);
    const std::string kind = scheme ? scheme : "";
    if ((kind == "ftp" || kind == "sftp") && host && *host)
      address = kind + "://" + host + (port ? std::string(":") + port : "") +
                (kind == "sftp" ? "/~/" : "/");
    Curl()->free(scheme);
    Curl()->free(host);
    Curl()->free(port);
  }
  Curl()->url_cleanup(url);
  if (address.empty()) ui.Tell("Can not connect to the FTP server", MessageIcon::Warning);
  return address;
}

// The user's SSH files: known_hosts, and the first private key found.
struct SshFiles {
  // Set whether or not the file exists.
  std::string known_hosts;
  // Empty when no key can be read; the caller then sets no key options.
  std::string private_key;
};

SshFiles UserSshFiles() {
  SshFiles files;
  const char* home = std::getenv("HOME");
  // HOME comes first; the account database is asked only when it is unset or empty.
  if (!home || !*home) {
    const passwd* account = ::getpwuid(::geteuid());
    home = account && account->pw_dir ? account->pw_dir : "";
  }
  const std::string dir = std::string(home) + "/.ssh/";
  files.known_hosts = dir + "known_hosts";
  // The order is the preference: the first readable file wins and the others are not tried.
  for (const char* name : {"id_ed25519", "id_ecdsa", "id_rsa"}) {
    if (::access((dir + name).c_str(), R_OK) == 0) {
      files.private_key = dir + name;
      break;
    }
  }
  return files;
}

// Only a server whose key known_hosts lists, unchanged, is talked to.
int CheckHostKey(CURL*, const curl_khkey*, const curl_khkey*, curl_khmatch match, void*) {
  // An unknown key is rejected just like a changed one, so an upload never adds a host to
  // known_hosts.
  return match == CURLKHMATCH_OK ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
}

// Claims the whole block as consumed; a smaller result would make libcurl abort the transfer with
// a write error.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The remote side of an upload: directories and files below the login
// directory, over FTP or SFTP, on one handle whose connection is reused.
class RemoteSession {
 public:
  // sftp_ is worked out from root_, not from the moved-from parameter, which relies on root_ being
  // declared before sftp_.
  RemoteSession(CURL* curl, std::string root)
      : curl_(curl), root_(std::move(root)), sftp_(root_.rfind("sftp:", 0) == 0) {}

  bool sftp() const { return sftp_; }

  // Logs in; the error text of a failure (never with the password in it).
  std::optional<std::string> Connect() { return Perform(root_, nullptr, nullptr); }

  bool Enter(const std::vector<std::string>& dir) {
    return !Perform(Url(dir), nullptr, nullptr).has_value();
  }
  // Creates the last directory of `dir` in its parent.
  bool Create(const std::vector<std::string>& dir) {
    // libcurl keeps only a pointer to the list, so it has to live until Perform has returned.
    CurlList commands;
    std::string command;
    if (sftp_) {
      // Paths relative to the login directory, where the server starts.
      std::string path;
      // {"a", "b"} becomes "a/b"; the quotes in the command keep a name with spaces together.
      for (const auto& segment : dir) path += (path.empty() ? "" : "/") + segment;
      command = "mkdir \"" + path + "\"";
    } else {
      // The bare name is enough because the connection already stands in the parent. `dir` must
      // not be empty.
      command = "MKD " + dir.back();
    }
    if (!AppendCurlLine(commands, command.c_str())) return false;
    // FTP sends the command once it has changed into the parent; SFTP
    // before it lists the login directory.
    const std::vector<std::string> parent(dir.begin(), dir.end() - 1);
    return !Perform(sftp_ ? root_ : Url(parent), commands.get(), nullptr).has_value();
  }
  // An existing directory costs one request. A missing one takes up to three, the last of them
  // confirming that the new directory can be entered.
  bool EnterOrCreate(const std::vector<std::string>& dir) {
    return Enter(dir) || (Create(dir) && Enter(dir));
  }
  // Sends the regular files of `local_dir` (binary) into `dir`; the
  // outcome of single files is not examined.
  void PutFiles(const std::string& local_dir, const std::vector<std::string>& dir) {
    // Names are appended directly, so `local_dir` must end in '/'.
    for (const auto& name : FilesIn(local_dir)) Put(local_dir + name, Url(dir, name));
  }

 private:
  // The path of a remote directory (segments joined by '/') as a URL.
  std::string Url(const std::vector<std::string>& segments, const std::string& file = {}) const {
    std::string url = root_;
    for (const auto& segment : segments) url += Escape(segment) + "/";
    return file.empty() ? url : url + Escape(file);
  }

  std::string Escape(const std::string& text) const {
    char* escaped = Curl()->easy_escape(curl_, text.c_str(), static_cast<int>(text.size()));
    std::string out = escaped ? escaped : "";
    Curl()->free(escaped);
    return out;
  }

  void Put(const std::string& local, const std::string& url) {
    FILE* file = std::fopen(local.c_str(), "rb");
    // A file that cannot be opened is skipped without a message.
    if (!file) return;
    Perform(url, nullptr, file);
    std::fclose(file);
  }

  // One request. A directory is entered by listing it over SFTP, by
  // changing into it over FTP.
  std::optional<std::string> Perform(const std::string& url, curl_slist* commands, FILE* upload) {
    char error[CURL_ERROR_SIZE] = "";
    // Options persist on the handle, so every one that differs between listing, creating and
    // sending is set again for each request.
    Curl()->easy_setopt(curl_, CURLOPT_URL, url.c_str());
    Curl()->easy_setopt(curl_, sftp_ ? CURLOPT_QUOTE : CURLOPT_POSTQUOTE, commands);
    Curl()->easy_setopt(curl_, CURLOPT_ERRORBUFFER, error);
    Curl()->easy_setopt(curl_, CURLOPT_WRITEFUNCTION, Discard);
    Curl()->easy_setopt(curl_, CURLOPT_UPLOAD, upload ? 1L : 0L);
    Curl()->easy_setopt(curl_, CURLOPT_READDATA, upload);
    // Entering a directory over FTP is the one case without a body; uploads and SFTP listings both
    // need the transfer.
    Curl()->easy_setopt(curl_, CURLOPT_NOBODY, upload || sftp_ ? 0L : 1L);
    const CURLcode code = Curl()->easy_perform(curl_);
    // The handle outlives the error buffer on this stack and the caller's command list, so the
    // pointers to them are cleared before returning.
    Curl()->easy_setopt(curl_, CURLOPT_ERRORBUFFER, nullptr);
    Curl()->easy_setopt(curl_, CURLOPT_QUOTE, nullptr);
    Curl()->easy_setopt(curl_, CURLOPT_POSTQUOTE, nullptr);
    if (code == CURLE_OK) return std::nullopt;
    // Prefers libcurl's detailed text and falls back to the general one for the code.
    return std::string(*error ? error : Curl()->easy_strerror(code));
  }

  CURL* curl_;
  std::string root_;
  bool sftp_;
};

}  // namespace

UploadRequest UploadRequestFrom(const PublishSettings& settings) {
  // Positional values: their order must follow the fields of UploadRequest.
  return {settings.ftp_server, settings.user_name, settings.password.clear,
          settings.uploading_directory};
}

bool UploadChannelGuide(const UploadRequest& request, const std::string& publish_dir,
                        UserInterfacePort& ui, std::atomic<bool>& publish_done,
                        std::atomic<bool>& cancel, const UploadHooks& hooks, std::stop_token stop) {
  // Polls every 10 ms. Only a stop request ends this wait early; `cancel` is first read after it.
  while (!publish_done && !stop.stop_requested())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (stop.stop_requested()) return false;
  if (hooks.shown) hooks.shown();
  // Hooks are optional, and calling an empty std::function would throw, hence these wrappers.
  auto advance = [&] {
    if (hooks.advance) hooks.advance();
  };
  auto stage = [&](UploadStage s) {
    if (hooks.stage) hooks.stage(s);
  };

  CurlHandle curl = NewCurlHandle();
  if (!curl || cancel) return false;
  const std::string root = ServerAddress(request.server, ui);
  if (root.empty()) return false;

  CURL* c = curl.get();
  RemoteSession ftp(c, root);
  const std::string user = Trimmed(request.user_name);
  // Without a user name no login is set, and libcurl then uses its anonymous one for FTP.
  if (!user.empty()) {
    Curl()->easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    Curl()->easy_setopt(c, CURLOPT_PASSWORD, request.password.c_str());
  }
  SshFiles ssh;
  if (ftp.sftp()) {
    // The server's key must be in the user's known_hosts; the login is the
    // user's key (its passphrase the password) or the password.
    ssh = UserSshFiles();
    Curl()->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "sftp");
    Curl()->easy_setopt(c, CURLOPT_SSH_KNOWNHOSTS, ssh.known_hosts.c_str());
    Curl()->easy_setopt(c, CURLOPT_SSH_KEYFUNCTION, CheckHostKey);
    Curl()->easy_setopt(c, CURLOPT_SSH_AUTH_TYPES,
                        static_cast<long>(CURLSSH_AUTH_PUBLICKEY | CURLSSH_AUTH_PASSWORD));
    // Without a key file the password is the login that remains.
    if (!ssh.private_key.empty()) {
      Curl()->easy_setopt(c, CURLOPT_SSH_PRIVATE_KEYFILE, ssh.private_key.c_str());
      Curl()->easy_setopt(c, CURLOPT_SSH_PUBLIC_KEYFILE, "");  // derived from the private key
      Curl()->easy_setopt(c, CURLOPT_KEYPASSWD, request.password.c_str());
    }
  } else {
    Curl()->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    Curl()->easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    Curl()->easy_setopt(c, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    // Tries EPSV before PASV; either way the data connection is opened from this side.
    Curl()->easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
  }
  if (auto failure = ftp.Connect()) {
    ui.Tell(failure->empty() ? "Successful" : *failure, MessageIcon::Warning);
    return false;
  }

  // The setting counts as one segment even with a slash in it: "pub/guide" goes into the URL as
  // "pub%2Fguide".
  std::string remote = Trimmed(request.remote_directory);
  if (remote.empty()) remote = "Ch_Guide";
  const std::vector<std::string> r = {remote};
  auto sub = [&](const std::string& name) { return std::vector<std::string>{remote, name}; };

  stage(UploadStage::kPublishDirectory);
  // This directory, Htm_Img and NoFrame are required: failing to enter or create one ends the
  // upload. The later ones do not stop it.
  if (!ftp.EnterOrCreate(r)) {
    ui.Tell(kCannotCreate, MessageIcon::Warning);
    return false;
  }
  ftp.PutFiles(publish_dir, r);
  if (cancel) return false;
  advance();

  stage(UploadStage::kImages);
  if (!ftp.EnterOrCreate(sub("Htm_Img"))) {
    ui.Tell(kCannotCreate, MessageIcon::Warning);
    return false;
  }
  ftp.PutFiles(publish_dir + "Htm_Img/", sub("Htm_Img"));
  if (cancel) return false;
  advance();

  stage(UploadStage::kNoFrame);
  if (!ftp.EnterOrCreate(sub("NoFrame"))) {
    ui.Tell(kCannotCreate, MessageIcon::Warning);
    return false;
  }
  ftp.PutFiles(publish_dir + "NoFrame/", sub("NoFrame"));

  stage(UploadStage::kMainPages);
  ftp.EnterOrCreate(sub("Mv_Pub"));  // a failure shows in the puts only
  ftp.PutFiles(publish_dir + "Mv_Pub/", sub("Mv_Pub"));
  if (cancel) return false;
  advance();

  stage(UploadStage::kCache);
  ftp.EnterOrCreate(sub("Cache"));
  std::vector<std::string> subjects;
  std::error_code error;
  // With the error code, a missing Cache directory gives an empty range instead of an exception,
  // and the upload still succeeds.
  for (const auto& entry : std::filesystem::directory_iterator(publish_dir + "Cache", error))
    if (entry.is_directory()) subjects.push_back(entry.path().filename().string());
  for (const auto& subject : subjects) {
    if (cancel) return false;
    const std::vector<std::string> s = {remote, "Cache", subject};
    const std::string local = publish_dir + "Cache/" + subject + "/";
    ftp.EnterOrCreate(s);
    ftp.PutFiles(local, s);
    if (std::filesystem::is_directory(local + "loc_img", error)) {
      const std::vector<std::string> images = {remote, "Cache", subject, "loc_img"};
      ftp.EnterOrCreate(images);
      ftp.PutFiles(local + "loc_img/", images);
    }
  }
  // Closes the connection before the message. `c` and `ftp` still hold the old pointer and must
  // not be used after this.
  curl.reset();
  ui.ShowMessage(kUploadSucceeded, kUploadSucceededCaption, MessageIcon::Information,
                 MessageButtons::Ok);
  return true;
}

GuideUploader::~GuideUploader() {
  // The stop request only cuts short the wait for the publish run; a transfer under way is waited
  // for. The thread uses this object's members, so it must end before they do.
  if (thread_.joinable()) {
    thread_.request_stop();
    thread_.join();
  }
}

void GuideUploader::Join() {
  if (thread_.joinable()) thread_.join();
}

bool GuideUploader::Start(UploadRequest request, std::string publish_dir) {
  if (!idle_) return false;
  // idle_ turns true before the ended hook runs, so the previous thread may still be finishing.
  // For the same reason Start must not be called from that hook: the thread would join itself.
  Join();
  idle_ = false;
  thread_ = std::jthread([this, request = std::move(request),
                          publish_dir = std::move(publish_dir)](std::stop_token stop) {
    if (hooks_.pause_automatic) hooks_.pause_automatic(true);
    succeeded_ =
        UploadChannelGuide(request, publish_dir, ui_, publish_done_, cancel_, hooks_, stop);
    if (hooks_.closed) hooks_.closed();
    // Reset after every outcome, so the next upload waits for a new publish run.
    publish_done_ = false;
    if (hooks_.pause_automatic) hooks_.pause_automatic(false);
    // Cleared before idle_ is set; the other way round, a new upload could start with the old
    // cancel or lose its own.
    cancel_ = false;
    idle_ = true;
    if (hooks_.ended) hooks_.ended();
  });
  return true;
}

}  // namespace tl
