// Command files run in a sandbox: the working directory (holding the cache),
// the program directory with its Publish and Help directories, one
// Administrative item, and a second sandbox that stands for everything
// outside the system's directories.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "script/command_interpreter.h"
#include "support/schedule_fixture.h"

namespace tl::test {

class CommandFixture : public DocFixture {
 protected:
  CommandFixture() {
    work = sandbox.dir();
    program = sandbox.dir() + "program/";
    for (const auto* dir : {"program/Publish", "program/Help", "program/seed"})
      std::filesystem::create_directories(sandbox / dir);
    WriteFile(sandbox / "program/seed/a.txt", "alpha");
    WriteFile(sandbox / "program/seed/b.txt", "beta");
    WriteFile(outside / "secret.txt", "secret");
    admin = NewRecord();
    admin->WithLock([](ProfileValues& v) {
      v.ParentId = v.Id;
      v.Kind = kind::kChannelWithPages;
      v.Visible = 0;
      v.Name = "admin";
    });
    env.directories = {doc.cache_dir(), program + "Publish/", program, program + "Help/", work};
    env.slot = 5;
    env.ui = &ui;
    env.tree = &queue;
    env.doc = &doc;
    env.item = admin;
  }

  int Run(const std::string& script, bool first_time = false) {
    WriteFile(sandbox / "commands.txt", script);
    return RunCommandFile((sandbox / "commands.txt").string(), first_time, env);
  }

  // The texts of the dialogs of one kind, in order.
  std::vector<std::string> Texts(CommandDialogKind dialog_kind) const {
    std::vector<std::string> out;
    for (const auto& d : ui.dialogs())
      if (d.kind == dialog_kind) out.push_back(d.text);
    return out;
  }
  std::vector<std::string> Messages() const { return Texts(CommandDialogKind::Message); }
  std::vector<CommandDialog> Errors() const {
    std::vector<CommandDialog> out;
    for (const auto& d : ui.dialogs())
      if (d.kind == CommandDialogKind::Error) out.push_back(d);
    return out;
  }
  bool Exists(const std::string& relative) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(sandbox / relative, ignored));
  }

  Sandbox outside;
  std::string work, program;
  std::shared_ptr<CProfile> admin;
  CommandEnvironment env;
};

}  // namespace tl::test
