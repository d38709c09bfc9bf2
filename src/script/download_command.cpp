// Download: fetches a URL into a file inside the system's directories when
// the server says its copy is longer, shorter or newer than the comparison
// file (or that file is missing). The body goes into a temporary file beside
// the target and replaces the target only when it is complete.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/curl_library.h"
#include "net/curl_handle.h"
#include "script/command_interpreter.h"
#include "script/command_set.h"
#include "settings/app_values.h"

namespace tl {

namespace {

using namespace command_result;

// Sent with the fetch but not with the probe. A User-Agent line in this list takes the place of
// the one set through CURLOPT_USERAGENT.
constexpr const char* kFetchHeaders[] = {"Accept: text/*", "User-Agent: Marrowvane t.3.1"};

// What the curl callbacks share during one request. The probe and the fetch use an instance each,
// so header values and the body count do not carry over.
struct Transfer {
  explicit Transfer(CommandInterpreter& interpreter)
      : run(&interpreter), body(interpreter.env.download.limits) {}

  CommandInterpreter* run;
  // Borrowed from the caller, which closes it after the request.
  int fd = -1;  // the body's file; -1 while only the header is wanted
  bool write_failed = false;
  CurlBodyLimit body;
  std::string content_length;
  std::string last_modified;
};

bool HeaderIs(std::string_view line, std::string_view name) {
  // The length test guards the index after it, and the colon must follow the name at once, so a
  // longer header with the same beginning does not match.
  if (line.size() <= name.size() || line[name.size()] != ':') return false;
  for (std::size_t i = 0; i < name.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(line[i])) !=
        std::tolower(static_cast<unsigned char>(name[i])))
      return false;
  return true;
}

std::string HeaderValue(std::string_view line, std::size_t name_size) {
  // Counts on HeaderIs having accepted the line: it skips the name and the colon. "Content-Length:
  // 42" with its line end and a name size of 14 gives "42".
  std::string_view value = line.substr(name_size + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  return std::string(value);
}

std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // curl passes one header line at a time, without a terminating zero, so its length has to come
  // from the arguments.
  const std::string_view line(data, size * count);
  if (HeaderIs(line, "Content-Length"))
    transfer.content_length = HeaderValue(line, std::strlen("Content-Length"));
  else if (HeaderIs(line, "Last-Modified"))
    transfer.last_modified = HeaderValue(line, std::strlen("Last-Modified"));
  // Any other count would make curl abort the request, so uninteresting lines are reported as
  // taken too.
  return size * count;
}

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  // Taking fewer bytes than offered makes curl end the request, so a probe stops at the first
  // piece of body.
  if (transfer.fd < 0) return 0;  // the header is all that was wanted
  // A body without a length, or longer than it said, is cut off here.
  if (!transfer.body.Take(size * count)) return 0;
  for (std::size_t done = 0; done < size * count;) {
    const ssize_t put = ::write(transfer.fd, data + done, size * count - done);
    if (put < 0 && errno == EINTR) continue;
    // Zero counts as a failure as well, or the loop could go round without progress.
    if (put <= 0) {
      transfer.write_failed = true;
      return 0;
    }
    done += static_cast<std::size_t>(put);
  }
  return size * count;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A value other than 0 makes curl abort, so a stop request also ends a transfer that is under
  // way.
  return static_cast<Transfer*>(user)->run->StopRequested() ? 1 : 0;
}

// One GET; answers the status (0 when no answer came).
long Get(const std::string& url, Transfer& transfer, bool with_headers) {
  CurlHandle curl = NewCurlHandle();
  if (!curl) return 0;
  CurlList headers;
  if (with_headers)
    for (const char* line : kFetchHeaders)
      if (!AppendCurlLine(headers, line)) return 0;
  const std::string agent = std::string(kAppTitle) + " t.3.1";
  CURL* c = curl.get();
  Curl()->easy_setopt(c, CURLOPT_URL, url.c_str());
  // Only the web: a "file:" or other location would read what lies outside
  // the system's directories.
  Curl()->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed; its status comes back as it is, and ExecuteDownload accepts
  // nothing but 200.
  Curl()->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  Curl()->easy_setopt(c, CURLOPT_USERAGENT, agent.c_str());
  const DownloadOptions& options = transfer.run->env.download;
  Curl()->easy_setopt(c, CURLOPT_PROXY, options.proxy.c_str());
  ApplyCurlLimits(c, options.limits);
  // curl does not copy the list, so `headers` has to outlive easy_perform; it is a local of this
  // function for that reason.
  if (headers) Curl()->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  Curl()->easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  Curl()->easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  Curl()->easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  Curl()->easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  // curl leaves the progress function uncalled unless this is 0, and OnProgress is where stop
  // requests are seen.
  Curl()->easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  Curl()->easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
  Curl()->easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  const CURLcode result = Curl()->easy_perform(c);
  long status = 0;
  Curl()->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // A header-only request ends by refusing the body, so only a fetch must
  // have completed.
  if (transfer.fd >= 0 && result != CURLE_OK) return 0;
  return status;
}

// Whether the server's copy differs from the comparison file, by its
// Content-Length and Last-Modified.
bool ServerCopyDiffers(CommandInterpreter& run, const std::string& url, const struct stat& local) {
  Transfer probe(run);
  // The status is not used; the headers alone decide. If neither arrives, as when there is no
  // connection, the answer is false and the local file stays.
  Get(url, probe, false);
  if (!probe.content_length.empty()) {
    char* end = nullptr;
    const long long length = std::strtoll(probe.content_length.c_str(), &end, 10);
    // A length without digits counts as different. Equal lengths, say 1200 and 1200, do not settle
    // the matter and leave it to the date.
    if (end == probe.content_length.c_str() || length != static_cast<long long>(local.st_size))
      return true;
  }
  if (!probe.last_modified.empty()) {
    const auto modified = ReadLastModified(probe.last_modified);
    // A date that cannot be read is passed over, and an equal time is not newer.
    if (modified && *modified > local.st_mtime) return true;
  }
  return false;
}

}  // namespace

std::optional<std::time_t> ReadLastModified(std::string_view value) {
  std::string text(value);
  // Turns "08:49:37" into "08 49 37", so one sscanf format can read the parts. Text after the
  // seconds, such as a zone name, is not read.
  for (char& c : text)
    if (c == ':' || c == '-') c = ' ';
  char word[64] = {};
  char month[64] = {};
  int day = 0, year = 0, hour = 0, minute = 0, second = 0;
  // The widths of 63 leave room for the terminating zero in the 64-byte buffers. Fewer than seven
  // values means another layout and gives nullopt.
  if (std::sscanf(text.c_str(), "%63s %d %63s %d %d %d %d", word, &day, month, &year, &hour,
                  &minute, &second) != 7)
    return std::nullopt;
  static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int month_index = -1;
  for (int i = 0; i < 12; ++i)
    if (std::strcmp(month, kMonths[i]) == 0) month_index = i;
  if (month_index < 0) return std::nullopt;
  // 94 becomes 1994, while a four-digit year stays as it is; tm_year then counts from 1900.
  if (year < 100) year += 1900;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month_index;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // Lets mktime work out whether daylight saving applies.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  // mktime's sign of failure. Values out of range, such as day 32, are not failures to it but
  // carry over into the next month.
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return t;
}

int ExecuteDownload(CommandInterpreter& run) {
  const auto& a = run.interpreted.args;
  const std::string& url = a[0];
  auto target = run.files.Locate(a[1]);
  auto compare = run.files.Locate(a[2]);
  // An empty leaf would make the target a root directory, which has no name to write to.
  if (!target || target->leaf.empty() || !compare) return run.error_action;

  struct stat local {};
  const bool have_local =
      KindOf(*compare) == EntryKind::kFile &&
      ::fstatat(compare->dir.get(), compare->leaf.c_str(), &local, AT_SYMLINK_NOFOLLOW) == 0;
  // The probe is made only when there is a regular file to compare with; otherwise the fetch
  // starts at once.
  if (have_local && !ServerCopyDiffers(run, url, local)) return kContinue;

  const int dir = target->dir.get();
  // "list.txt" is fetched into ".list.txt.download" in the same directory, so the rename stays
  // within one directory and can replace the target in one step.
  const std::string partial = "." + target->leaf + ".download";
  ::unlinkat(dir, partial.c_str(), 0);
  // The leftover of an earlier run was removed just above, and O_EXCL then refuses whatever has
  // appeared under the name since, instead of writing into it.
  UniqueFd file(
      ::openat(dir, partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return run.error_action;
  Transfer transfer(run);
  // Setting the descriptor is what makes OnBody keep the data and Get insist on a completed
  // transfer.
  transfer.fd = file.get();
  const long status = Get(url, transfer, true);
  // fsync comes last and before the rename, so the target's name does not come to stand for data
  // that has not reached the disk.
  const bool complete = status == 200 && !transfer.write_failed && ::fsync(file.get()) == 0;
  file = UniqueFd();
  // On either failure the partial file is removed and the old target is left as it was.
  if (!complete || ::renameat(dir, partial.c_str(), dir, target->leaf.c_str()) != 0) {
    ::unlinkat(dir, partial.c_str(), 0);
    return run.error_action;
  }
  return kContinue;
}

}  // namespace tl
