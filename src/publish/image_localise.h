// Localising a published page: everything up to the page's base line goes,
// link targets become absolute, and images are fetched into "loc_img"
// beside the Subject's published pages and referred to relatively. An image
// address met again during one publish run is fetched once.
//
// Threads: the publish thread only; the image map and the numbering belong
// to it.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "publish/image_fetch.h"
#include "publish/site_files.h"

namespace tl {

class UserInterfacePort;

// One tag piece of a page and what rewriting it found.
struct PagePiece {
  enum Status { kNothing = 0, kLinkRewritten = 1, kImageFound = 2 };
  std::string text;
  Status status = kNothing;
  std::vector<std::string> images;  // absolute image addresses, in order
};

// Rewrites the piece against `base` (a directory address ending in "/"):
// a link target made absolute, or image sources made absolute and listed.
void RewritePiece(PagePiece& piece, const std::string& base);

// A value made absolute against the base: "../" climbs, "/" starts at the
// host, "./" and plain names are appended; from the first "#" on it is cut.
// `image` selects the stricter test for an address that is absolute already.
std::string AbsoluteAddress(std::string value, const std::string& base, bool image);

// The line as the page reader keeps it: blank runs squeezed to one, runs
// before '"' or '=' and at the end removed.
std::string SqueezeLine(const std::string& line);

// The extension a local image gets from the file part of its address.
std::string LocalImageExtension(const std::string& address);
// "A0000000" .. "A9999999", then the bare number.
std::string LocalImageName(int counter);

class ImageLocaliser {
 public:
  using Sleep = std::function<void(std::chrono::milliseconds)>;
  ImageLocaliser(ImageFetcher& fetcher, UserInterfacePort& ui, Sleep sleep = {});

  // Starts a publish run: images go below `new_cache_dir` (ends in '/').
  void BeginRun(std::string new_cache_dir, int retries, WriteCall write);
  // Rewrites the page in place; false when it cannot be read or written or
  // the disk became full (`out_of_disk` is then set).
  bool LocalisePage(const std::string& page, const std::string& subject_dir, bool& out_of_disk);
  // Ends the run: the image map is emptied.
  void EndRun() { image_map_.clear(); }

 private:
  // Handles one image address of a piece; false when the disk is full.
  bool HandleImage(const std::string& address, const std::string& subject_dir, std::string& piece);

  ImageFetcher& fetcher_;
  UserInterfacePort& ui_;
  Sleep sleep_;
  std::string new_cache_dir_;
  int retries_ = 4;
  WriteCall write_;
  std::map<std::string, std::string> image_map_;  // address -> folder + "/loc_img/" + name
  // These live for the process: numbering goes on across runs while the
  // images belong to the same Subject.
  std::string last_subject_dir_;
  int image_counter_ = 0;
};

}  // namespace tl
