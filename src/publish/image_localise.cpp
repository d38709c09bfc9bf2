/*
 * Rewrites a published page in place so that its links are absolute and its images local.
 * LocalisePage reads the page, joins its lines, cuts the text into pieces that end at a tag or
 * script line, and skips everything up to the base piece. RewritePiece then makes the addresses of
 * a piece absolute against that base, and HandleImage fetches each image found and puts a relative
 * reference in its place. HandleImage keeps a map of the addresses met, so BeginRun has to come
 * first to set the target directory and clear that map.
 */
#include "publish/image_localise.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "base/ui_port.h"

namespace tl {

namespace {

constexpr std::string_view kBaseForms[] = {"BASE HREF=", "base href=", "BASE href=", "base HREF="};
constexpr std::size_t kLongLine = 2048;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool Has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Knows just the four spellings above; another mix of cases, such as "Base Href=", is not taken
// for a base piece.
bool IsBasePiece(std::string_view piece) {
  return std::any_of(std::begin(kBaseForms), std::end(kBaseForms),
                     [&](std::string_view form) { return Has(piece, form); });
}

std::string WithoutBlanks(std::string value) {
  value.erase(std::remove(value.begin(), value.end(), ' '), value.end());
  return value;
}

// A host address without a path gets its "/".
std::string RawValue(std::string value) {
  value = WithoutBlanks(std::move(value));
  const std::size_t slashes = value.find("//");
  if (slashes != std::string::npos && value.find('/', slashes + 2) == std::string::npos)
    value += '/';
  return value;
}

// A mail address or a script call: a colon and no slash.
bool IsNotAPath(const std::string& value) { return Has(value, ":") && !Has(value, "/"); }

void ReplaceFirst(std::string& text, const std::string& from, const std::string& to) {
  // An empty text would match at position 0 and insert `to` in front; an href without a value
  // arrives here as exactly that.
  if (from.empty()) return;
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

// Past the "=" after `start`, its blanks and one quotation mark; npos when
// neither "=" nor ">" follows.
std::size_t ValueStart(const std::string& search, const std::string& piece, std::size_t start) {
  // Positions found in `search` are used in `piece`, so both must have the same length. For `a
  // href="x"` with `start` 2, the "=" is at 6, the quotation mark at 7 and the result is 8.
  std::size_t at = search.find_first_of("=>", start);
  if (at == std::string::npos) return at;
  if (search[at] == '=') ++at;
  while (at < piece.size() && piece[at] == ' ') ++at;
  if (at < piece.size() && piece[at] == '"') ++at;
  return at;
}

// One pass of the image step; `lowsrc` takes the low-resolution source,
// otherwise the search skips it, so each pass of a piece with both handles
// one of them and leaves a valid tag.
void ImageStep(PagePiece& piece, const std::string& base, bool lowsrc) {
  // Taken anew in each pass, because the pass before may have changed the text and moved its
  // positions.
  std::string search = Lower(piece.text);
  std::size_t start = std::string::npos;
  if (lowsrc) {
    start = search.find("lowsrc");
  } else {
    const std::size_t low = search.find("lowsrc");
    // Six characters replace six, so positions still fit piece.text, and capitals cannot match the
    // lower-case forms below. Otherwise "src=" would be found inside "lowsrc=".
    if (low != std::string::npos) search.replace(low, 6, "ABCDEF");
    for (std::string_view form : {"src=\"", "src=", "src =", "background="})
      if ((start = search.find(form)) != std::string::npos) break;
  }
  if (start == std::string::npos) return;
  const std::size_t from = ValueStart(search, piece.text, start);
  if (from == std::string::npos || from >= piece.text.size()) return;
  const std::size_t end = piece.text.find_first_of("\"> ", from);
  // Values under two characters are ignored, which also covers a missing value, where `from`
  // already stands on the closing bracket.
  if (end == std::string::npos || end - from < 2) return;
  const std::string raw = RawValue(piece.text.substr(from, end - from));
  if (IsNotAPath(raw)) return;
  const std::string absolute = AbsoluteAddress(raw, base, true);
  piece.status = PagePiece::kImageFound;
  piece.images.push_back(absolute);
  ReplaceFirst(piece.text, raw, absolute);
}

}  // namespace

// What follows a run of blanks decides its fate: `SRC = "a.gif"  ALT` becomes `SRC="a.gif" ALT`.
// Tabs are kept as they are.
std::string SqueezeLine(const std::string& line) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != ' ') {
      out += line[i++];
      continue;
    }
    std::size_t end = i;
    while (end < line.size() && line[end] == ' ') ++end;
    if (end < line.size() && line[end] != '"' && line[end] != '=') out += ' ';
    i = end;
  }
  return out;
}

std::string AbsoluteAddress(std::string value, const std::string& base, bool image) {
  std::string work = base;
  while (value.rfind("../", 0) == 0) {
    const std::size_t last = work.rfind('/');
    if (last == std::string::npos || last == 0) break;
    const std::size_t before = work.rfind('/', last - 1);
    if (before == std::string::npos) break;
    const std::string climbed = work.substr(0, before + 1);
    if (climbed.size() >= 2 && climbed.compare(climbed.size() - 2, 2, "//") == 0) break;
    work = climbed;
    value.erase(0, 3);
  }
  std::string lower = Lower(value);
  if (image)
    lower.erase(0, lower.find_first_not_of(' ') == std::string::npos
                       ? lower.size()
                       : lower.find_first_not_of(' '));
  // Secure addresses count as absolute too: appending one to the base would
  // make a link to nowhere.
  const bool absolute = image ? lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0
                              : Has(lower, "http://") || Has(lower, "https://");
  std::string result;
  if (absolute) {
    result = value;
  } else if (!value.empty() && value[0] == '/') {
    const std::size_t slashes = work.find("//");
    const std::size_t host_end =
        slashes == std::string::npos ? std::string::npos : work.find('/', slashes + 2);
    result = (host_end == std::string::npos ? work : work.substr(0, host_end)) + value;
  } else if (value.rfind("./", 0) == 0) {
    result = work + value.substr(2);
  } else {
    result = work + value;
  }
  const std::size_t fragment = result.find('#');
  if (fragment != std::string::npos) result.erase(fragment);
  return result;
}

void RewritePiece(PagePiece& piece, const std::string& base) {
  const std::string lower = Lower(piece.text);
  // References within the page itself must stay as they are, so they leave before the base is
  // applied.
  if (Has(lower, "href=\"#") || Has(lower, "href=#")) return;
  // A piece handled as a link is not searched for images. ".href" is a script's property access,
  // not an attribute, and goes on to the image tests.
  if ((Has(lower, "href") || Has(lower, "applet codebase")) && !Has(lower, ".href")) {
    std::size_t start = lower.find("href");
    if (start == std::string::npos) start = lower.find("applet codebase");
    const std::size_t from = ValueStart(lower, piece.text, start);
    if (from == std::string::npos || from >= piece.text.size()) return;
    std::size_t end = piece.text.find_first_of("\">", from);
    // `from` is below the size here, so this end cannot lie before it and the length below cannot
    // wrap.
    if (end == std::string::npos) end = piece.text.size() - 1;
    const std::string raw = RawValue(piece.text.substr(from, end - from));
    if (IsNotAPath(raw)) return;
    ReplaceFirst(piece.text, raw, AbsoluteAddress(raw, base, false));
    piece.status = PagePiece::kLinkRewritten;
    return;
  }
  if (Has(lower, ".src = eval") || Has(lower, "].src =")) return;
  if (Has(lower, "src=\"") || Has(lower, "src=") || Has(lower, "src =") ||
      Has(lower, "background=")) {
    ImageStep(piece, base, false);
    if (Has(lower, "lowsrc")) ImageStep(piece, base, true);
  }
}

std::string LocalImageExtension(const std::string& address) {
  const std::size_t slash = address.rfind('/');
  const std::string file = slash == std::string::npos ? address : address.substr(slash + 1);
  const std::size_t dot = file.rfind('.');
  if (dot == std::string::npos) return ".gif";
  const std::string ext = file.substr(dot);
  if (ext.find_first_of("?\"/\\<>*|") != std::string::npos || ext == ".1") return ".gif";
  for (std::string_view known : {"gif", "jpeg", "tiff", "jpg", "html", "htm", "png"})
    if (Has(ext, known)) return ext;
  return ".gif";
}

std::string LocalImageName(int counter) {
  std::string digits = std::to_string(counter);
  // Has to come before the padding: with eight digits, 7 - digits.size() would wrap to a huge
  // count. Below that, 42 gives "A0000042".
  if (counter >= 10'000'000) return digits;
  return "A" + std::string(7 - digits.size(), '0') + digits;
}

ImageLocaliser::ImageLocaliser(ImageFetcher& fetcher, UserInterfacePort& ui, Sleep sleep)
    : fetcher_(fetcher), ui_(ui), sleep_(std::move(sleep)) {
  if (!sleep_) sleep_ = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
}

void ImageLocaliser::BeginRun(std::string new_cache_dir, int retries, WriteCall write) {
  new_cache_dir_ = std::move(new_cache_dir);
  retries_ = retries;
  write_ = std::move(write);
  image_map_.clear();
}

bool ImageLocaliser::HandleImage(const std::string& address, const std::string& subject_dir,
                                 std::string& piece) {
  // Another Subject has its own "loc_img", so its numbering starts at 0 again.
  if (subject_dir != last_subject_dir_) {
    image_counter_ = 0;
    last_subject_dir_ = subject_dir;
  }
  const std::string name = LocalImageName(image_counter_) + LocalImageExtension(address);
  ++image_counter_;
  const std::string dir = new_cache_dir_ + subject_dir + "loc_img";
  MakeDirectory(dir);
  // Cuts the last character, so `subject_dir` has to end in "/"; the lines above and below rely on
  // that slash too.
  const std::string folder = subject_dir.substr(0, subject_dir.size() - 1);

  if (const auto known = image_map_.find(address); known != image_map_.end()) {
    // Gives back the number taken above, since no file is stored under it.
    if (image_counter_ >= 1) --image_counter_;
    const std::string& stored = known->second;
    // For stored "S1/loc_img/A0000003.gif", a page of "S1/" gets "./loc_img/A0000003.gif" and a
    // page of "S2/" gets "../S1/loc_img/A0000003.gif".
    const std::size_t slash = stored.find('/');
    const std::string reference =
        stored.substr(0, slash) + "/" != subject_dir ? "../" + stored : "." + stored.substr(slash);
    ReplaceFirst(piece, address, reference);
    return true;
  }
  // A pause of half a second follows each failed attempt. A full disk ends the matter at once,
  // before the address enters the map.
  for (int attempt = 0; attempt < retries_; ++attempt) {
    const ImageFetchResult result = fetcher_.FetchImage(address, dir + "/" + name);
    if (result == ImageFetchResult::kStored) break;
    if (result == ImageFetchResult::kDiskFull) return false;
    sleep_(std::chrono::milliseconds(500));
  }
  // A failed image is referred to all the same and not tried again this run.
  image_map_[address] = folder + "/loc_img/" + name;
  ReplaceFirst(piece, address, "./loc_img/" + name);
  return true;
}

bool ImageLocaliser::LocalisePage(const std::string& page, const std::string& subject_dir,
                                  bool& out_of_disk) {
  const auto lines = ReadLines(page);
  if (!lines) return false;
  std::string text;
  bool script = false;
  // Line ends become blanks, so a tag split over several lines is whole again. Within a script
  // they are kept, as statements or line comments could otherwise run together.
  for (const auto& raw : *lines) {
    const std::string line = SqueezeLine(raw);
    if (Has(line, "JavaScript")) script = true;
    if (Has(line, "</SCRIPT>") || Has(line, "</script>")) script = false;
    text += line;
    if (script)
      text += '\n';
    else if (line.size() < kLongLine)
      text += ' ';
  }

  std::vector<std::string> pieces;
  bool base_kept = false;
  std::size_t at = 0;
  for (;;) {
    const std::size_t gt = text.find('>', at);
    const std::size_t lf = text.find('\n', at);
    if (gt == std::string::npos && lf == std::string::npos) break;
    // npos is the largest value, so the minimum picks whichever separator exists. A ">" directly
    // before "=" is kept together with it, as in a script's comparison.
    std::size_t cut = std::min(gt, lf);
    if (cut == gt && cut + 1 < text.size() && text[cut + 1] == '=') ++cut;
    std::string piece = text.substr(at, cut + 1 - at);
    at = cut + 1;
    if (Has(piece, "<BASE HREF=") || Has(piece, "base href=")) {
      // A further base piece would replace `base` in the writing loop below, so it is dropped.
      if (base_kept) continue;
      base_kept = true;
    }
    // Drops the line end, which writing adds again. Without the minimum, erase(npos) would throw
    // when there is none.
    piece.erase(std::min(piece.find('\n'), piece.size()));
    pieces.push_back(std::move(piece));
  }
  if (at < text.size()) {
    std::string rest = text.substr(at);
    if (!(base_kept && IsBasePiece(rest))) pieces.push_back(std::move(rest));
  }

  // Opened this late because it is the path the page was read from; the pieces are all in memory
  // by now.
  SiteFile out(page, write_);
  if (!out.is_open()) return false;
  bool writing = false;
  std::string base;
  for (auto& text_piece : pieces) {
    // The base piece switches writing on and is itself left out, so a page without one comes out
    // empty.
    if (IsBasePiece(text_piece)) {
      const std::size_t http = text_piece.find("http");
      if (http != std::string::npos) {
        const std::size_t quote = text_piece.find('"', http);
        base =
            text_piece.substr(http, quote == std::string::npos ? std::string::npos : quote - http);
      }
      writing = true;
      continue;
    }
    if (!writing) continue;
    PagePiece piece{std::move(text_piece)};
    RewritePiece(piece, base);
    if (piece.status == PagePiece::kImageFound) {
      for (const auto& address : piece.images) {
        // RewritePiece left the absolute address in the text; it is exchanged here, so the piece
        // can be written only after this loop.
        if (!HandleImage(address, subject_dir, piece.text)) {
          out.Close();
          ui_.Tell("Out of Disk Space", MessageIcon::Stop);
          out_of_disk = true;
          return false;
        }
      }
    }
    out.Write(piece.text + "\n");
    if (out.status() != FileStatus::kOk) break;
  }
  const FileStatus status = out.Close();
  if (status == FileStatus::kDiskFull) out_of_disk = true;
  return status == FileStatus::kOk;
}

}  // namespace tl
