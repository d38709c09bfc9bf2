// Delete, Rename, Copy, Move and Create: every name is resolved through the
// run's ConfinedTree and every operation acts on the directory descriptors
// it opened.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "script/command_interpreter.h"
#include "script/command_set.h"

namespace tl {

namespace {

using namespace command_result;

// The Delete algorithm on one path: an existing directory is removed (it
// must be empty); otherwise the last component is a pattern of files.
int DeletePath(CommandInterpreter& run, const std::string& path) {
  auto place = run.files.Locate(path);
  if (!place || place->leaf.empty()) return run.error_action;
  const int dir = place->dir.get();
  if (KindOf(*place) == EntryKind::kDirectory)
    return ::unlinkat(dir, place->leaf.c_str(), AT_REMOVEDIR) == 0 ? kContinue : run.error_action;
  const auto names = MatchingNames(dir, place->leaf);
  if (names.empty()) return run.error_action;
  for (const auto& name : names) {
    if (KindAt(dir, name) == EntryKind::kDirectory) continue;
    if (::unlinkat(dir, name.c_str(), 0) != 0 && run.error_action != kContinue)
      return run.error_action;
  }
  return kContinue;
}

// Copy, and with `move` the deletion of each source once it is copied.
int CopyMatches(CommandInterpreter& run, bool move) {
  const auto& a = run.interpreted.args;
  const bool overwrite = IsOverwriteOption(a[2]);
  // "-O" in place of the target names no target.
  if (IsOverwriteOption(a[1]) && a[2].empty()) return run.error_action;
  auto from = run.files.Locate(a[0]);
  if (!from || from->leaf.empty()) return run.error_action;
  const auto names = MatchingNames(from->dir.get(), from->leaf);
  if (names.empty()) return run.error_action;

  auto to = run.files.Locate(a[1]);
  if (!to) return run.error_action;
  UniqueFd target_dir;
  std::string target_name;  // empty: each file under its own name
  if (KindOf(*to) == EntryKind::kDirectory) {
    target_dir = to->leaf.empty() ? std::move(to->dir) : OpenSubdirectory(to->dir.get(), to->leaf);
    if (!target_dir.valid()) return run.error_action;
  } else {
    if (to->leaf.empty()) return run.error_action;
    target_dir = std::move(to->dir);
    target_name = to->leaf;
  }
  for (const auto& name : names) {
    bool ok = CopyFileAt(from->dir.get(), name, target_dir.get(),
                         target_name.empty() ? name : target_name, overwrite);
    if (ok && move) ok = ::unlinkat(from->dir.get(), name.c_str(), 0) == 0;
    if (!ok && run.error_action != kContinue) return run.error_action;
  }
  return kContinue;
}

}  // namespace

int ExecuteDelete(CommandInterpreter& run) { return DeletePath(run, run.interpreted.args[0]); }

int ExecuteRename(CommandInterpreter& run) {
  const auto& a = run.interpreted.args;
  auto from = run.files.Locate(a[0]);
  if (!from || from->leaf.empty() || KindOf(*from) == EntryKind::kMissing) return run.error_action;
  auto to = run.files.Locate(a[1]);
  if (!to || to->leaf.empty()) return run.error_action;
  switch (KindOf(*to)) {
    case EntryKind::kMissing:
      break;
    case EntryKind::kDirectory:
      return run.error_action;
    default:
      if (!IsOverwriteOption(a[2]) || DeletePath(run, a[1]) != kContinue) return run.error_action;
  }
  // Never replaces: what was there has just been deleted, and anything that
  // appeared since stays.
  return ::renameat2(from->dir.get(), from->leaf.c_str(), to->dir.get(), to->leaf.c_str(),
                     RENAME_NOREPLACE) == 0
             ? kContinue
             : run.error_action;
}

int ExecuteCopy(CommandInterpreter& run) { return CopyMatches(run, false); }

int ExecuteMove(CommandInterpreter& run) {
  const int saved = run.error_action;
  run.error_action = kBreak;
  const int renamed = ExecuteRename(run);
  run.error_action = saved;
  return renamed == kContinue ? kContinue : CopyMatches(run, true);
}

int ExecuteCreate(CommandInterpreter& run) {
  auto place = run.files.Locate(run.interpreted.args[0]);
  if (!place || place->leaf.empty()) return run.error_action;
  return ::mkdirat(place->dir.get(), place->leaf.c_str(), 0777) == 0 ? kContinue : run.error_action;
}

}  // namespace tl
