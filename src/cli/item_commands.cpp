// list, show, add-subject, add-channel, set, delete, make-current.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <tuple>
#include <utility>

#include "analysis/relevancy.h"
#include "cli/commands.h"
#include "cli/password_input.h"
#include "model/cache_layout.h"
#include "model/property_checks.h"
#include "schedule/control_requests.h"
#include "schedule/status_text.h"

namespace tl::cli {

namespace {

using nlohmann::json;

// `field` must come from AllFields, since the looked-up text is dereferenced unchecked. Str fields
// stay JSON strings even when they look like numbers ("007"); the other kinds, times included,
// become integers through stol.
json FieldValue(const CProfile& item, const FieldInfo& field) {
  std::string text = *item.GetFieldText(field.name);
  if (field.kind == FieldKind::Str) return text;
  return std::stol(text);
}

// Every stored field under its own name (and with `runtime` the fields held
// in memory too); the password never appears, only whether there is one.
json ItemJson(const CProfile& item, int depth, bool runtime) {
  json out = json::object();
  out["Depth"] = depth;
  for (const FieldInfo& field : AllFields()) {
    if (!field.stored && !runtime) continue;
    if (field.name == "Password")
      out["HasPassword"] = !item.GetPassword().empty();
    else
      out[std::string(field.name)] = FieldValue(item, field);
  }
  return out;
}

std::string KindName(int item_kind) {
  switch (item_kind) {
    case kind::kSubject:
      return "Subject";
    case kind::kChannelWithPages:
      return "Channel with Links";
    case kind::kChannelFollowing:
      return "Channel with Links, no page yet";
    case kind::kNeverRetrieved:
      return "Channel never retrieved";
    case kind::kUnseen:
      return "updated, unseen";
    case kind::kSeen:
      return "seen";
    case kind::kOlderUnseen:
      return "older version, unseen";
    case kind::kOlderSeen:
      return "older version, seen";
    default:
      return "unknown";
  }
}

// With the replace handler, bytes that are not valid UTF-8 come out as the replacement character;
// the library's default handler would throw and end the command without output.
void PrintJson(const json& value) {
  std::cout << value.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
}

// The items the tree shows, in tree order, then with `all` the others in
// table order.
std::vector<std::pair<std::shared_ptr<CProfile>, int>> Listing(Session& session, bool all) {
  // Ids in the tree walk that find no item are skipped. Items outside the tree get depth 0, so a
  // listing prints them without indentation after the tree.
  std::vector<std::pair<std::shared_ptr<CProfile>, int>> out;
  for (int id : session.doc().tree_order().Walk())
    if (auto item = session.doc().FindItem(id)) out.emplace_back(item, session.DepthOf(id));
  if (all)
    for (const auto& item : session.doc().Items())
      if (!session.doc().tree_order().Contains(item->GetId())) out.emplace_back(item, 0);
  return out;
}

// Fields the property pages edit; the others belong to the program.
bool IsPropertyField(std::string_view name) {
  // The answer rests on the order of the field table: the fields from Name to InChannelGuide
  // count, both ends included, because the match is tested before the break. Moving a field across
  // either end changes what `set` accepts and what AssigningSheet copies back.
  bool inside = false;
  for (const FieldInfo& field : AllFields()) {
    if (field.name == "Name") inside = true;
    if (inside && field.name == name) return true;
    if (field.name == "InChannelGuide") break;
  }
  return false;
}

struct Assignment {
  std::string field;
  std::string value;
};

// FIELD=VALUE words; false (with the usage printed) when one is malformed.
bool ParseAssignments(const Args& words, std::vector<Assignment>& out, int& status) {
  // The split is at the first '=', so Keywords=a=b sets "a=b" and Name= sets an empty text, while
  // =x is refused for its missing field. Assignments read before a bad word stay in `out`; callers
  // return `status` at once and drop them.
  for (const auto& word : words) {
    auto eq = word.find('=');
    if (eq == std::string::npos || eq == 0) {
      status = UsageError("Expected FIELD=VALUE, got \"" + word + "\".");
      return false;
    }
    Assignment a{word.substr(0, eq), word.substr(eq + 1)};
    if (!IsPropertyField(a.field)) {
      status = UsageError("\"" + a.field + "\" is not a property that can be set.");
      return false;
    }
    if (a.field == "Password") {
      // A password given as an argument would show in the process list and the shell history, so
      // any value but "-" is refused.
      if (a.value != "-") {
        status = UsageError("A password is read from standard input: give Password=-.");
        return false;
      }
      a.value = ReadPasswordFromStdin();
    }
    out.push_back(std::move(a));
  }
  return true;
}

// The property sheet of the command line: the values given, then every page
// check with its message. The record changes only when all checks pass.
PropertySheet AssigningSheet(Session& session, std::vector<Assignment> assignments, bool* refused) {
  // The returned function keeps a reference to the session and the bare `refused` pointer. Both
  // must outlive it; the callers meet this by using it only within one AddItem or EditProperties
  // call.
  return
      [&session, assignments = std::move(assignments), refused](CProfile& record, SheetMode mode) {
        CProfile scratch(record.GetId());
        CopyProfileProperties(record, scratch);
        // InChannelGuide is among the fields copied back at the end, so the scratch record has to
        // hold the record's own value first. Otherwise an edit of the Name alone could overwrite
        // it.
        scratch.WithLock([&](ProfileValues& v) {
          const ProfileValues current = record.Snapshot();
          v.Description = current.Description;
          v.InChannelGuide = current.InChannelGuide;
          v.PageFound = current.PageFound;
        });
        // Assignments are applied in order, so the last one for a field wins. The checks below see
        // the record with all of them applied, which lets two values that only suit each other be
        // given in one command.
        for (const auto& a : assignments) {
          if (!scratch.SetFieldText(a.field, a.value)) {
            session.ui().Tell("The value \"" + a.value + "\" does not suit " + a.field + ".");
            *refused = true;
            return false;
          }
        }
        ProfileValues edited = scratch.Snapshot();
        const bool channel = mode == SheetMode::Channel;
        // The checks run page by page and stop at the first complaint, so one message is told per
        // attempt.
        std::optional<std::string> message = CheckGeneralPage(edited, channel);
        if (!message) message = CheckSchedulePage(edited);
        // This check is handed the ui instead of returning a text, so its refusal leaves here
        // directly and skips the Tell below.
        if (!message && !ValidateKeywords(edited.Keywords, session.ui())) {
          *refused = true;
          return false;
        }
        if (!message) message = CheckArchivePage(edited);
        if (!message) message = CheckPresentationPage(edited);
        if (!message) message = CheckUserIdPage(edited, edited.Password);
        if (message) {
          session.ui().Tell(*message);
          *refused = true;
          return false;
        }
        // The macro expands to one guarded assignment for each stored field, such as `if
        // (IsPropertyField("Name")) v.Name = edited.Name;`. Fields outside the property range are
        // left alone, so what other threads wrote to them since the snapshot is kept.
        record.WithLock([&](ProfileValues& v) {
    // Copy back what the pages edit.
#define TL_COPY_BACK(kind, name, def) \
  if (IsPropertyField(#name)) v.name = edited.name;
          TL_STORED_FIELDS(TL_COPY_BACK)
#undef TL_COPY_BACK
        });
        return true;
      };
}

}  // namespace

// The callers answer a null result with kExitNothingDone, so a wrong Id ends with 1 and not with
// the usage status 2.
std::shared_ptr<CProfile> ItemOrComplain(Session& session, const std::string& text) {
  auto item = ItemByIdText(session.doc(), text);
  if (!item) std::fprintf(stderr, "%s\n", NoItemText(text).c_str());
  return item;
}

int RunList(Session& session, const Args& args) {
  bool all = false;
  for (const auto& a : args) {
    if (a == "--all")
      all = true;
    else
      return UsageError("Unknown option " + a + " for list.");
  }
  auto listing = Listing(session, all);
  if (session.options().json) {
    json out = json::array();
    for (const auto& [item, depth] : listing) out.push_back(ItemJson(*item, depth, false));
    PrintJson(out);
    return kExitOk;
  }
  for (const auto& [item, depth] : listing) {
    // The three values are read under one lock, so a line cannot mix the old Kind with a new Name.
    // as_const picks the WithLock overload for reading.
    const auto [id, item_kind, name] = std::as_const(*item).WithLock(
        [](const ProfileValues& v) { return std::tuple(v.Id, v.Kind, Printable(v.Name)); });
    // Two spaces for each level: an item 12 of Kind 4 at depth 2 is printed as four spaces, then
    // "12 4" and its name.
    std::printf("%s%d %d %s\n", std::string(2 * depth, ' ').c_str(), id, item_kind, name.c_str());
  }
  return kExitOk;
}

int RunShow(Session& session, const Args& args) {
  if (args.size() != 1) return UsageError("show takes one Id.");
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  // A negative depth, from an item the tree does not show, is raised to 0. Asking for the runtime
  // fields gives `object` a value for each field, which the loop below relies on when it looks up
  // every name.
  json object = ItemJson(*item, std::max(session.DepthOf(item->GetId()), 0), true);
  if (session.options().json) {
    PrintJson(object);
    return kExitOk;
  }
  // For people: the Kind's name, times as local dates, the status texts.
  for (const FieldInfo& field : AllFields()) {
    // The name has to follow the substitution ItemJson makes; looking up "Password" would add a
    // null entry and print that.
    std::string name(field.name == "Password" ? "HasPassword" : field.name);
    const json& value = object[name];
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (field.name == "Kind") text += " (" + KindName(value.get<int>()) + ")";
    if (field.kind == FieldKind::Time)
      text = value.get<long>() == 0 ? "(none)" : FormatStamp(value.get<std::int32_t>());
    // A value of several lines (a CheckStamp) goes on indented.
    std::string lines = Printable(MessageLines(text), true);
    // The replacement is five characters long, so the search goes on at `at + 5`, just behind it.
    // "a\nb" has its break at 1 and becomes "a\n    b", with the next search starting at the b.
    for (std::size_t at = lines.find('\n'); at != std::string::npos; at = lines.find('\n', at + 5))
      lines.replace(at, 1, "\n    ");
    std::printf("%s: %s\n", name.c_str(), lines.c_str());
  }
  if (auto texts = ShowStatus(session.doc(), item->GetId()))
    std::printf("Status: %s\nStatus Detail: %s\n", Printable(texts->first).c_str(),
                Printable(texts->second).c_str());
  return kExitOk;
}

int RunAddSubject(Session& session, const Args& args) {
  if (args.empty()) return UsageError("add-subject needs a NAME.");
  std::vector<Assignment> assignments{{"Name", args[0]}};
  int status = kExitOk;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Each --set consumes the word after it, and a --set at the end is a usage error. The whole
    // command line is parsed before AddItem, so a bad word adds nothing.
    if (args[i] != "--set" || i + 1 >= args.size())
      return UsageError("Unknown option " + args[i] + " for add-subject.");
    if (!ParseAssignments({args[++i]}, assignments, status)) return status;
  }
  bool refused = false;
  int id = session.doc().AddItem(AddChoice::CreateSubject, CWathDoc::kNoItem,
                                 AssigningSheet(session, std::move(assignments), &refused));
  session.Drain();
  // When a check refused the values, the sheet has already told why, so only the status is left to
  // give.
  if (id == CWathDoc::kNoItem) return kExitNothingDone;
  std::printf("%d\n", id);
  return kExitOk;
}

int RunAddChannel(Session& session, const Args& args) {
  if (args.size() < 2) return UsageError("add-channel needs PARENT_ID and LOCATION.");
  auto parent = ItemOrComplain(session, args[0]);
  if (!parent) return kExitNothingDone;
  std::vector<Assignment> assignments{{"Location", args[1]}};
  // Without --name the Channel is named after its Location.
  std::string name = args[1];
  int status = kExitOk;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (args[i] == "--name" && i + 1 < args.size()) {
      name = args[++i];
    } else if (args[i] == "--set" && i + 1 < args.size()) {
      if (!ParseAssignments({args[++i]}, assignments, status)) return status;
    } else {
      return UsageError("Unknown option " + args[i] + " for add-channel.");
    }
  }
  // Name goes in front of the --set values, and Location already stands there, so an explicit
  // --set overrides either: --name A --set Name=B gives B.
  assignments.insert(assignments.begin(), {"Name", name});
  bool refused = false;
  int id = session.doc().AddItem(AddChoice::DefineManually, parent->GetId(),
                                 AssigningSheet(session, std::move(assignments), &refused));
  session.Drain();
  if (id == CWathDoc::kNoItem) {
    // The hint about parents is printed only when nothing else explained the failure, neither the
    // sheet nor any other message of this run.
    if (!refused && session.ui().shown() == 0)
      std::fputs("Channels are added below a Subject, a Channel or a page.\n", stderr);
    return kExitNothingDone;
  }
  std::printf("%d\n", id);
  return kExitOk;
}

int RunSet(Session& session, const Args& args) {
  if (args.size() < 2) return UsageError("set needs an Id and FIELD=VALUE.");
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  std::vector<Assignment> assignments;
  int status = kExitOk;
  // All words are parsed before the record is opened for editing, so one malformed FIELD=VALUE
  // leaves the earlier ones unapplied as well.
  if (!ParseAssignments(Args(args.begin() + 1, args.end()), assignments, status)) return status;
  bool refused = false;
  const bool changed = session.doc().EditProperties(
      item->GetId(), AssigningSheet(session, std::move(assignments), &refused));
  session.Drain();
  return changed ? kExitOk : kExitNothingDone;
}

int RunDelete(Session& session, const Args& args) {
  // The count holds for `delete 12 --yes` too, because Main takes --yes out of the words wherever
  // it stands.
  if (args.size() != 1) return UsageError("delete takes one Id.");
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  session.doc().DeleteItem(item->GetId());
  session.Drain();
  // Success is judged by whether the document still finds the Id, which also covers a deletion
  // that was declined. `item` shares ownership of the record, so its Id can still be read after
  // the removal.
  return session.doc().FindItem(item->GetId()) ? kExitNothingDone : kExitOk;
}

int RunMakeCurrent(Session& session, const Args& args) {
  if (args.size() != 1) return UsageError("make-current takes one Id.");
  auto item = ItemOrComplain(session, args[0]);
  if (!item) return kExitNothingDone;
  session.doc().MakeVersionCurrent(item->GetId());
  session.Drain();
  // As with delete, the Id given must be gone from the document for the command to count as done.
  return session.doc().FindItem(item->GetId()) ? kExitNothingDone : kExitOk;
}

}  // namespace tl::cli
