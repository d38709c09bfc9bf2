/*
 * Turns a script text into lists of posts and files and carries them out for a page.
 * ParsePageScript fills in the placeholders, checks the lines and stops at the first fault, so
 * nothing is sent or written from a faulty script. RunPageScript then calls Append and Post, where
 * an empty string means success and other text is the reason for the failure. FindPageScript looks
 * a script up by its plain file name.
 */
#include "page_script.h"

#include <curl/curl.h>

#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace donotify {

namespace {

constexpr long kPostTimeoutSeconds = 30;

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a value that contains the placeholder itself is
  // not expanded without end.
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Host of a URL for messages: the rest may carry a token.
std::string HostOf(const std::string& url) {
  CURLU* parsed = curl_url();
  std::string host = "the server";
  char* part = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = part;
    curl_free(part);
  }
  curl_url_cleanup(parsed);
  return host;
}

size_t IgnoreBody(char*, size_t size, size_t count, void*) { return size * count; }

std::string Post(const PagePost& post, const std::string& page, const std::string& ca_file) {
  std::string body;
  std::string content_type;
  if (post.body == PagePost::Body::kText) {
    body = page;
    content_type = "Content-Type: text/plain; charset=utf-8";
  } else if (post.body == PagePost::Body::kJson) {
    // The key message and the page Hi give {"message":"Hi"}. Bytes that are not valid UTF-8 are
    // replaced, where dump would otherwise throw.
    body = nlohmann::json{{post.json_key, page}}.dump(-1, ' ', false,
                                                      nlohmann::json::error_handler_t::replace);
    content_type = "Content-Type: application/json";
  }
  curl_slist* headers = nullptr;
  bool has_type = false;
  for (const auto& header : post.headers) {
    headers = curl_slist_append(headers, header.c_str());
    // A content type in the script wins over the one chosen from the body kind; the compare
    // ignores case, as header names do.
    if (header.size() >= 13 && strncasecmp(header.c_str(), "content-type:", 13) == 0)
      has_type = true;
  }
  if (!has_type && !content_type.empty())
    headers = curl_slist_append(headers, content_type.c_str());

  CURL* curl = curl_easy_init();
  if (!curl) {
    curl_slist_free_all(headers);
    return "the web library could not start";
  }
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl, CURLOPT_URL, post.url.c_str());
  // Other schemes that libcurl knows, such as file, are refused even if a script names them.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl keeps only the pointer, so body must live until the transfer is done. The size is
  // given separately because the text may hold zero bytes.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kPostTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, IgnoreBody);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  curl_slist_free_all(headers);
  // Gives just the host and libcurl's general text, since a message with the full URL could show a
  // token.
  if (code != CURLE_OK) return HostOf(post.url) + ": " + curl_easy_strerror(code);
  if (status < 200 || status > 299)
    return HostOf(post.url) + " answered HTTP " + std::to_string(status);
  return "";
}

std::string Append(const std::filesystem::path& file, const std::string& page) {
  std::ofstream out(file, std::ios::app | std::ios::binary);
  char stamp[32];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &local);
  out << stamp << ' ' << page << '\n';
  out.flush();
  return out ? "" : "cannot append to " + file.filename().string();
}

}  // namespace

std::variant<PageScript, std::string> ParsePageScript(const std::string& text,
                                                      const PageValues& values) {
  PageScript script;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  while (std::getline(lines, line)) {
    ++number;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    // Filled in after the lines are split and comments dropped, so a value cannot start a new
    // script line. It comes before the words are split, so values can stand in URLs, headers and
    // file names alike.
    ReplaceAll(line, "%PHONE%", values.phone);
    ReplaceAll(line, "%PAGERID%", values.pager_id);
    ReplaceAll(line, "%PASSWORD%", values.password);
    const auto blank = line.find_first_of(" \t");
    const std::string word = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : Trim(line.substr(blank));
    const std::string where = "line " + std::to_string(number) + ": ";
    if (word == "post") {
      if (rest.empty()) return where + "post needs a URL";
      script.posts.push_back(PagePost{rest, {}, PagePost::Body::kNone, ""});
    } else if (word == "append") {
      if (rest.empty()) return where + "append needs a file";
      script.appends.push_back(rest);
    } else if (word == "header" || word == "body") {
      if (script.posts.empty()) return where + word + " before any post";
      PagePost& post = script.posts.back();
      if (word == "header") {
        // A line read by getline holds no LF, but a filled-in value may; a line break here would
        // add a header of its own.
        if (rest.find(':') == std::string::npos || rest.find_first_of("\r\n") != std::string::npos)
          return where + "header needs Name: Value";
        post.headers.push_back(rest);
      } else if (rest == "text") {
        post.body = PagePost::Body::kText;
      } else if (rest.starts_with("json") && Trim(rest.substr(4)).size() > 0 &&
                 (rest.size() == 4 || rest[4] == ' ' || rest[4] == '\t')) {
        // The line "body json message" gives the key message, while "body jsonmessage" fails
        // because no blank follows json.
        post.body = PagePost::Body::kJson;
        post.json_key = Trim(rest.substr(4));
      } else {
        return where + "body takes text or json KEY";
      }
    } else {
      return where + "unknown word " + word;
    }
  }
  if (script.posts.empty() && script.appends.empty()) return "the script has no post or append";
  return script;
}

std::string RunPageScript(const PageScript& script, const std::string& page,
                          const std::filesystem::path& base_dir, const std::string& ca_file) {
  // Appends run before posts whatever their order in the script, and the first failure ends the
  // run; steps already done are not undone.
  for (const auto& file : script.appends) {
    const std::filesystem::path path(file);
    if (auto error = Append(path.is_absolute() ? path : base_dir / path, page); !error.empty())
      return error;
  }
  for (const auto& post : script.posts)
    if (auto error = Post(post, page, ca_file); !error.empty()) return error;
  return "";
}

// A slash or a dot name could lead out of the script directories, so such names give an empty
// result, which callers take as no script.
std::string ScriptFileName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
      name.find('\0') != std::string::npos)
    return "";
  return name.ends_with(".pag") ? name : name + ".pag";
}

std::filesystem::path FindPageScript(const std::string& name,
                                     const std::vector<std::filesystem::path>& dirs) {
  const std::string file = ScriptFileName(name);
  if (file.empty()) return {};
  for (const auto& dir : dirs) {
    // With the error_code, a directory that cannot be read counts as one without the script; the
    // other overload would throw.
    std::error_code error;
    if (std::filesystem::is_regular_file(dir / file, error)) return dir / file;
  }
  return {};
}

// Every line is a comment, so a new script left unedited is reported as having no post or append.
std::string NewScriptTemplate() {
  return "# Where Tidelantern's pages go. One step per line:\n"
         "#   post URL               send the page with an HTTP POST (http or https)\n"
         "#   header Name: Value     a header for the post above\n"
         "#   body text              the page as plain text\n"
         "#   body json KEY          the page as the JSON string field KEY\n"
         "#   append FILE            add the page as a line to FILE\n"
         "# %PHONE%, %PAGERID% and %PASSWORD% are replaced by the values of the\n"
         "# Setup sheet's Pager page.\n"
         "#\n"
         "# post https://ntfy.sh/%PAGERID%\n"
         "# header Title: Tidelantern\n"
         "# body text\n";
}

}  // namespace donotify
