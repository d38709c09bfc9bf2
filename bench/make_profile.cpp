// Writes the profile of a large tree for measuring the programs by hand:
//
//   make_profile CHANNELS CACHE_DIR
//
// makes CACHE_DIR (the working directory's "Cache/") and writes its
// "Marrowv.prf" with CHANNELS Channels of the benchmark fixture, passwords
// protected with this user's key (XDG_CONFIG_HOME as for the programs). An
// existing profile there is left alone.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/atomic_file.h"
#include "model/profile_file.h"
#include "profile_fixture.h"
#include "settings/secrets.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: make_profile CHANNELS CACHE_DIR\n");
    return 2;
  }
  std::string dir = argv[2];
  if (!dir.ends_with('/')) dir += '/';
  std::string error;
  const auto secrets = tl::OpenSecretBox(tl::DefaultKeyFile(), &error);
  if (!secrets) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (const int failed = tl::MakePrivateDirectories(dir); failed != 0) {
    std::fprintf(stderr, "%s: %s\n", dir.c_str(), std::strerror(failed));
    return 1;
  }
  const std::string path = dir + "Marrowv.prf";
  const auto records = tl::bench::MakeProfile(std::atoi(argv[1]));
  if (const int failed = tl::WriteNewFile(path, tl::WriteProfile(records, *secrets)); failed != 0) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), std::strerror(failed));
    return 1;
  }
  std::printf("%s: %zu records\n", path.c_str(), records.size());
  return 0;
}
