/*
 * Downloads one image over http or https into a local file through libcurl. FetchImage sets up the
 * transfer and runs it; meanwhile libcurl hands the body to OnBody, which opens the file on the
 * first block and writes to it. The two share a Download on FetchImage's stack, so it must outlive
 * the transfer. The curl result, the response code and the file's closing status together decide
 * whether the file is kept or removed.
 */
#include "publish/image_fetch.h"

#include <memory>

#include "model/cache_files.h"
#include "net/curl_handle.h"

namespace tl {

namespace {

struct Download {
  CURL* curl = nullptr;
  std::string path;
  const WriteCall* write = nullptr;
  CurlBodyLimit body;
  std::unique_ptr<SiteFile> file;
  bool refused = false;  // not a 200 answer
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& d = *static_cast<Download*>(user);
  const std::size_t bytes = size * count;
  // The file is opened here and not before the transfer, so that an answer other than 200 creates
  // none. Returning 0 for a non-empty block makes libcurl abort with a write error.
  if (!d.file) {
    long status = 0;
    Curl()->easy_getinfo(d.curl, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) {
      d.refused = true;
      return 0;
    }
    d.file = std::make_unique<SiteFile>(d.path, *d.write);
  }
  if (!d.body.Take(bytes)) return 0;
  d.file->Write(std::string_view(data, bytes));
  return d.file->status() == FileStatus::kOk ? bytes : 0;
}

}  // namespace

std::string ImageRequestAccept(const std::string& local_name) {
  // The first dot counts, not the last: "A0000000.jpg" gives "jpg" and image/jpeg, while "a.b.jpg"
  // gives "b.jpg", matches no type and ends at image/gif.
  const std::size_t dot = local_name.find('.');
  const std::string type = dot == std::string::npos ? std::string() : local_name.substr(dot + 1);
  if (type == "jpeg" || type == "jpg") return "image/jpeg";
  if (type == "tiff") return "image/tiff";
  if (type.find("html") != std::string::npos || type.find("htm") != std::string::npos)
    return "text/*";
  if (type == "png") return "image/jng";
  return "image/gif";
}

ImageFetchResult CurlImageFetcher::FetchImage(const std::string& address,
                                              const std::string& local_path) {
  CurlHandle curl = NewCurlHandle();
  if (!curl) return ImageFetchResult::kFailed;
  Download d{curl.get(), local_path, &write_, CurlBodyLimit(limits_), nullptr, false};

  const std::size_t slash = local_path.rfind('/');
  const std::string name = slash == std::string::npos ? local_path : local_path.substr(slash + 1);
  // libcurl does not copy the header list, so it has to live until easy_perform returns.
  CurlList headers;
  for (const std::string& line :
       {"Accept: " + ImageRequestAccept(name), std::string("Cache-Control: no-cache"),
        std::string("Pragma: no-cache")})
    if (!AppendCurlLine(headers, line.c_str())) return ImageFetchResult::kFailed;

  CURL* c = curl.get();
  Curl()->easy_setopt(c, CURLOPT_URL, address.c_str());
  Curl()->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  Curl()->easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl()->easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  Curl()->easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  Curl()->easy_setopt(c, CURLOPT_USERAGENT, kImageAgent);
  Curl()->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  ApplyCurlLimits(c, limits_);
  Curl()->easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  Curl()->easy_setopt(c, CURLOPT_WRITEDATA, &d);
  const CURLcode code = Curl()->easy_perform(c);

  long status = 0;
  Curl()->easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  // OnBody may not have opened a file when no data came; creating it here lets an empty 200 answer
  // count as stored.
  if (code == CURLE_OK && status == 200 && !d.file)  // an empty image
    d.file = std::make_unique<SiteFile>(local_path, write_);
  const FileStatus file_status = d.file ? d.file->Close() : FileStatus::kFailed;
  if (code == CURLE_OK && status == 200 && file_status == FileStatus::kOk)
    return ImageFetchResult::kStored;
  // A partial file goes; the status from Close still tells a full disk from other failures.
  if (d.file) RemoveQuietly(local_path);
  return file_status == FileStatus::kDiskFull ? ImageFetchResult::kDiskFull
                                              : ImageFetchResult::kFailed;
}

}  // namespace tl
