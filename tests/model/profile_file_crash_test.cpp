// A save killed at any instant must leave a profile that loads whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "base/atomic_file.h"
#include "model/profile_file.h"
#include "support/sandbox.h"

namespace tl {
namespace {

// Protection here is only a fixed five-character tag, so equal records give equal bytes and a file
// can be compared with one built afresh.
class PlainSecretBox : public SecretBox {
 public:
  std::string Protect(std::string_view clear) const override {
    return "TLP1$" + std::string(clear);
  }
  std::optional<std::string> Reveal(std::string_view stored) const override {
    if (stored.starts_with("TLP1$")) stored.remove_prefix(5);
    return std::string(stored);
  }
};

constexpr int kRecords = 5000;

std::vector<std::shared_ptr<CProfile>> MakeRecords() {
  std::vector<std::shared_ptr<CProfile>> records;
  for (int id = 1; id <= kRecords; ++id) {
    auto record = std::make_shared<CProfile>(id);
    record->SetLocation("http://www.example.com/section/" + std::to_string(id) + "/index.html");
    record->SetCheckStamp("HTTP/1.0 200 OK\nServer: Example\nContent-Type: text/html\n");
    record->SetPassword(id % 10 == 0 ? "pw" + std::to_string(id) : "");
    records.push_back(std::move(record));
  }
  return records;
}

// Each generation changes values and the file's length, so a torn or mixed
// file cannot pass for a whole one.
void SetGeneration(const std::vector<std::shared_ptr<CProfile>>& records, int generation) {
  for (const auto& record : records) {
    record->SetSuccessCount(generation);
    // The run of g's repeats every 40 generations: 3 and 43 give equal names, and then the success
    // count alone tells them apart.
    record->SetName("Channel " + std::to_string(record->GetId()) + " " +
                    std::string(static_cast<std::size_t>(generation % 40), 'g'));
  }
}

TEST(ProfileFileCrash, ProfileLoadsWholeAfterASaveIsKilledAtAnyMoment) {
  test::Sandbox sandbox;
  const std::string path = (sandbox / "Marrowv.prf").string();
  const PlainSecretBox box;
  auto records = MakeRecords();
  SetGeneration(records, 0);
  // A whole generation 0 must be on disk first, since an early kill can come before the child has
  // saved anything.
  ASSERT_EQ(ReplaceFileAtomically(path, WriteProfile(records, box)), 0);

  int last_generation = 0;
  // 37 and 50 share no factor, so the fifty attempts use each delay from 0 to 34,300 microseconds
  // once; attempt 1 waits 37 * 700 = 25,900.
  for (int attempt = 0; attempt < 50; ++attempt) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // The child leaves this loop through SIGKILL or, on a failed save, through _exit, which
      // skips the destructors and exit handlers it inherited from the parent.
      for (int generation = last_generation + 1;; ++generation) {
        SetGeneration(records, generation);
        if (ReplaceFileAtomically(path, WriteProfile(records, box)) != 0) _exit(2);
      }
    }
    // Spread the kills over the whole save cycle: writing, fsync, rename.
    ::usleep(static_cast<useconds_t>((attempt * 37) % 50 * 700));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself: " << status;

    const std::string bytes = test::ReadFile(path);
    ProfileReadResult read = ReadProfile(bytes, box);
    ASSERT_EQ(read.error, "") << "after kill " << attempt;
    ASSERT_EQ(read.records.size(), static_cast<std::size_t>(kRecords));
    const int generation = read.records.front()->GetSuccessCount();
    // Equal is allowed: the kill may come before the child's first save has replaced the file.
    ASSERT_GE(generation, last_generation);
    // After the fork the child changed its own copy of the records, so the parent sets its copy to
    // the generation found and rebuilds the bytes expected for it.
    SetGeneration(records, generation);
    ASSERT_EQ(bytes, WriteProfile(records, box))
        << "not a version that was written, kill " << attempt;
    last_generation = generation;
  }
}

}  // namespace
}  // namespace tl
