/*
 * Builds the Channel Guide site from the document tree in new directories and exchanges them for
 * the live ones once the whole run has succeeded. Go leads through Prepare, Walk and End; Walk
 * writes one folder page per Subject and its line in the main page, WriteFolderPage picks the
 * entries, and WriteEntry produces the cached copies behind each. The steps pass text to the
 * templates through values_, which keeps its contents between expansions, so the order of Set and
 * Emit matters. A full disk is noted in result_.out_of_disk, which ends the walk and makes End
 * discard the new directories.
 */
#include "publish/publish_run.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "base/clock.h"
#include "base/ui_port.h"
#include "model/cache_files.h"
#include "model/doc.h"
#include "present/highlight_page.h"
#include "present/view_marking.h"
#include "publish/guide_feed.h"
#include "publish/guide_templates.h"
#include "publish/image_localise.h"
#include "publish/title_mark.h"

namespace tl {

namespace {

constexpr const char* kNoDirectories = "Unable to create publish directories.";
constexpr const char* kNoMainPage =
    "Unable to publish Subjects/Channels in specified Publish Directory.";

std::string WithoutSlash(std::string dir) {
  if (!dir.empty() && dir.back() == '/') dir.pop_back();
  return dir;
}

// The highlight generator does not say why it failed; a disk with no room
// left is the one cause the run must act on.
bool DiskIsFull(const std::string& dir) {
  // f_bavail counts the blocks open to ordinary users, so space reserved for root does not hide a
  // full disk. A failed query counts as not full.
  struct statvfs st {};
  return ::statvfs(dir.c_str(), &st) == 0 && st.f_bavail == 0;
}

// Replaces the live directory by the fresh one. Where the file system can,
// the two change places in one step; otherwise the live one moves aside
// first. Failed renames are ignored.
void SwapIn(const std::string& fresh, const std::string& live, const std::string& aside) {
  // A leftover directory with contents would make the rename to `aside` fail.
  RemoveTree(aside);
  // The exchange needs both paths to exist, so a first publish with no live directory takes the
  // fallback below. After a successful exchange `fresh` holds the old site, which is then removed.
  if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, live.c_str(), RENAME_EXCHANGE) == 0) {
    RemoveTree(fresh);
    return;
  }
  RenameQuietly(live, aside);
  RenameQuietly(fresh, live);
  RemoveTree(aside);
}

// One publish run, used once. It keeps references to the job and the environment, so both must
// outlive it. File names are appended directly to publish_dir, which therefore has to end in "/".
class Run {
 public:
  Run(const PublishJob& job, PublishEnv& env)
      : job_(job),
        env_(env),
        doc_(*env.doc),
        p_(job.publish_dir),
        np_(p_ + kNewPub),
        nc_(p_ + kNewCache),
        write_(env.write) {}

  PublishResult Go() {
    const std::vector<int> top = doc_.tree_order().Children(TreeOrder::kRoot);
    if (!top.empty()) {
      if (Prepare()) {
        // One step for the preparation and one per top item: three Subjects give 4 steps, and Walk
        // reports 2, 3 and 4.
        steps_ = 1 + static_cast<int>(top.size());
        Progress(1, "Preparing the Channel Guide");
        Walk(top);
      } else {
        result_.preparation_failed = true;
      }
    }
    // Runs after a failed preparation or with an empty tree as well; no main page is open then, so
    // it just clears up.
    End();
    return result_;
  }

 private:
  void Progress(int step, std::string stage) {
    if (env_.progress) env_.progress({step, steps_, std::move(stage)});
  }
  void Tell(const std::string& text) { env_.ui->Tell(text, MessageIcon::Warning); }
  // Notes a file outcome; a full disk stops the run after the current Subject.
  bool Check(FileStatus status) {
    // out_of_disk is set here and not cleared again, so one full disk decides the outcome of the
    // run.
    if (status == FileStatus::kDiskFull) result_.out_of_disk = true;
    return status == FileStatus::kOk;
  }
  void Emit(SiteFile& file, GuideTemplate which) {
    // Expands with the values as they stand now and dereferences templates_, so it may be called
    // only after Prepare has succeeded.
    file.Write(ExpandTemplate(templates_->text(which), values_, env_.clock->Now()));
    Check(file.status());
  }

  // Step B.
  bool Prepare() {
    std::error_code ignored;
    // An error here needs no handling of its own, as the copies into the directory then fail and
    // are checked.
    std::filesystem::create_directories(p_ + "Htm_Img", ignored);
    bool made = Check(CopyFileTo(job_.supplied_dir + "Layout.htm", p_ + "Ch_Guide.htm", write_));
    const std::string images = job_.supplied_dir + "Htm_Img/";
    // The copy stands before `&& made`, so the remaining images are still copied after one has
    // failed. The directories below follow the same pattern.
    for (const auto& name : FilesIn(images))
      made = Check(CopyFileTo(images + name, p_ + "Htm_Img/" + name, write_)) && made;
    // Clears what an interrupted run may have left. The frameless directory is only removed here;
    // Finish creates it.
    for (const std::string& dir : {np_, nc_, p_ + kNewNoFrame}) {
      RemoveTree(dir);
      if (dir != p_ + kNewNoFrame) made = MakeDirectory(dir) && made;
    }
    if (!made) {
      Tell(kNoDirectories);
      return false;
    }
    templates_ = GuideTemplates::Load(job_.supplied_dir + "Base/");
    if (!templates_) {
      Tell("Cannot publish. Missing an HTML base file from the " + job_.app_title +
           " installation directory.");
      return false;
    }
    return true;
  }

  // Step C.
  void Walk(const std::vector<int>& top) {
    int step = 1;
    for (int id : top) {
      if (result_.out_of_disk) break;
      const auto subject = doc_.FindItem(id);
      ++step;
      if (!subject) continue;
      const ProfileValues s = subject->Snapshot();
      Progress(step, "Publishing " + s.Name);
      if (!s.InChannelGuide || doc_.tree_order().Children(id).empty()) continue;
      folder_ = WithoutSlash(s.SubjectDir);
      subject_dir_ = s.SubjectDir;
      // Values 1, 2 and 8 hold for the whole Subject; WriteFolderPage and WriteEntry set the
      // others but leave these alone.
      values_.Set(1, GuideText(s.Name));
      values_.Set(8, folder_);
      values_.Set(2, "./" + folder_ + ".htm");
      subject_unseen_ = false;
      // The folder page comes first, so a Subject with nothing to publish, or whose page failed,
      // gets no line in the main page.
      if (!WriteFolderPage(id)) continue;
      // Opened with the first finished folder page. If there is none, main_ stays null and End
      // leaves the live site in place.
      if (!main_) {
        main_ = std::make_unique<SiteFile>(np_ + "Mv_Main.htm", write_);
        if (!main_->is_open()) {
          main_.reset();
          Tell(kNoMainPage);
          break;
        }
        Emit(*main_, GuideTemplate::kMainBeg);
      }
      // Set only now, because the entries of the folder page have used value 9 for their own
      // descriptions.
      values_.Set(9, GuideText(s.Description));
      // subject_unseen_ was cleared before the folder page and set by WriteEntry if an unseen
      // entry went in.
      Emit(*main_, subject_unseen_ ? GuideTemplate::kMainNew : GuideTemplate::kMainOld);
    }
  }

  // Unseen items qualify whenever they are in the guide; seen ones only while publish_only_updates
  // is off.
  bool Qualifies(const ProfileValues& v) const {
    return v.InChannelGuide && (v.Kind == kind::kUnseen ||
                                (v.Kind == kind::kSeen && !job_.publish.publish_only_updates));
  }

  // Step D: true when the folder page was opened and written whole.
  bool WriteFolderPage(int subject) {
    std::unique_ptr<SiteFile> page;
    // Called for the first qualifying entry, so a Subject without any leaves no file behind. It
    // also sets source_dir_ and target_dir_, which WriteEntry needs.
    auto open = [&] {
      page = std::make_unique<SiteFile>(np_ + folder_ + ".htm", write_);
      if (!page->is_open()) return false;
      MakeDirectory(nc_ + folder_);
      source_dir_ = job_.cache_dir + subject_dir_;
      target_dir_ = nc_ + folder_ + "/";
      Emit(*page, GuideTemplate::kFldrBeg);
      return true;
    };
    bool after_link_section = false;
    for (int child_id : doc_.tree_order().Children(subject)) {
      const auto child = doc_.FindItem(child_id);
      if (!child) continue;
      const ProfileValues c = child->Snapshot();
      if (!c.InChannelGuide) continue;
      if (c.Kind == kind::kChannelWithPages) {
        // The channel's name, for the section heading; the pages below replace value 3 by their
        // own names.
        values_.Set(3, GuideName(c.Name));
        bool section = false;
        for (int page_id : doc_.tree_order().Children(child_id)) {
          const auto item = doc_.FindItem(page_id);
          if (!item || !Qualifies(item->Snapshot())) continue;
          if (!section) {
            if (!page) {
              if (!open()) return false;
            } else {
              // kFldrLse goes before a link section when the page already has content, and before
              // a plain entry that follows a link section. Plain entries in a row get none.
              Emit(*page, GuideTemplate::kFldrLse);
            }
            values_.Set(9, GuideText(c.Description));
            Emit(*page, GuideTemplate::kFldrLnk);
            section = true;
          }
          values_.Set(3, GuideName(item->GetName()));
          // Passes the channel's snapshot, not the page's, since the keywords and the feed
          // description come from the channel.
          WriteEntry(*page, *item, c, true);
        }
        if (section) after_link_section = true;
      } else if (Qualifies(c)) {
        if (!page) {
          if (!open()) return false;
        } else if (after_link_section) {
          Emit(*page, GuideTemplate::kFldrLse);
        }
        after_link_section = false;
        values_.Set(3, GuideName(c.Name));
        WriteEntry(*page, *child, c, false);
      }
    }
    // Nothing qualified, so the caller treats the Subject as not published.
    if (!page) return false;
    Emit(*page, GuideTemplate::kFldrEnd);
    return Check(page->Close());
  }

  // Title marking of a published page (written from `from`), then its
  // images.
  bool MarkPublished(const std::string& from, const std::string& path, std::string_view mark) {
    // `from` and `path` may be the same file, as they are when Generate calls this.
    if (!Check(MarkTitle(from, path, mark, write_))) return false;
    if (!job_.publish.download_image || !env_.localiser) return true;
    bool out_of_disk = false;
    const bool done = env_.localiser->LocalisePage(path, subject_dir_, out_of_disk);
    if (out_of_disk) result_.out_of_disk = true;
    return done;
  }

  bool Generate(const CProfile& item, const std::string& file, bool only_updates, bool relevant) {
    HighlightRequest request;
    request.cache_dir = job_.cache_dir;
    request.output_path = target_dir_ + file;
    request.only_updates = only_updates;
    // For relevant text the range and only_relevant are fixed; otherwise the user's presentation
    // settings decide.
    if (relevant) {
      request.range = std::string(kShowRelevant);
      request.only_relevant = true;
    } else {
      request.include_deleted = job_.presentation.show_deleted_text;
      request.only_relevant = job_.presentation.show_relevant_text;
    }
    if (!GenerateHighlightPage(item, request)) {
      if (DiskIsFull(target_dir_)) result_.out_of_disk = true;
      return false;
    }
    return MarkPublished(request.output_path, request.output_path,
                         only_updates ? kOnlyUpdatesMark : kHighlightedMark);
  }

  // Step E1, for item X (a Channel, or a page in the link section of
  // `channel`).
  void WriteEntry(SiteFile& page, CProfile& item, const ProfileValues& channel, bool link) {
    // With the disk full nothing more can be written; one message is enough.
    if (result_.out_of_disk) return;
    const ProfileValues x = item.Snapshot();
    // With ChannelDir "Ab" and FileExt ".htm" the three files are "Ab00.htm", "Abuo.htm" and
    // "Abhu.htm": the plain copy, the updates alone and the highlighted page.
    const std::string current = x.ChannelDir + "00" + x.FileExt;
    const std::string only = x.ChannelDir + "uo" + x.FileExt;
    const std::string high = x.ChannelDir + "hu" + x.FileExt;
    const std::string cache = "../Cache/" + folder_ + "/";
    values_.Set(4, cache + current);
    values_.Set(5, cache + only);
    values_.Set(6, cache + high);
    values_.Set(7, GuideText(x.Location));
    // The copy and its title marking in one pass.
    if (!MarkPublished(source_dir_ + current, target_dir_ + current, kNoHighlightsMark)) return;

    const bool unseen = x.Kind == kind::kUnseen;
    const bool older = x.LastVersionTag != "00";
    const bool keywords = !channel.Keywords.empty();
    GuideTemplate which;
    bool highlights = true;
    bool relevant = false;
    // Channel keywords matter only in a link section without an older version: an unseen page
    // there gets kFldrLkn and highlights of the relevant text, or kFldrLnn and no highlight pages
    // when there are no keywords. With an older version, both highlight pages are made whatever
    // the keywords.
    if (link && !older && !keywords) {
      which = unseen ? GuideTemplate::kFldrLnn : GuideTemplate::kFldrLpn;
      highlights = false;
    } else if (link && !older) {
      which = unseen ? GuideTemplate::kFldrLkn : GuideTemplate::kFldrLkp;
      relevant = true;
    } else if (link) {
      which = unseen ? GuideTemplate::kFldrLnu : GuideTemplate::kFldrLpu;
    } else if (!older) {
      which = unseen ? GuideTemplate::kFldrPnn : GuideTemplate::kFldrPn;
      highlights = false;
    } else {
      which = unseen ? GuideTemplate::kFldrPnu : GuideTemplate::kFldrPu;
    }
    // An entry whose highlight pages could not be made would link to
    // nothing: it is left out like one whose copy failed.
    if (highlights &&
        (!Generate(item, only, true, relevant) || !Generate(item, high, false, relevant)))
      return;
    // Replaces the channel description that kFldrLnk used in a link section.
    values_.Set(9, GuideText(x.Description));
    if (unseen) {
      // The feed file lies in the publish directory itself, so its path has no "../". It points to
      // the highlighted page where one was made, otherwise to the plain copy.
      feed_.push_back({x.Id, x.Name, "Cache/" + folder_ + "/" + (highlights ? high : current),
                       channel.Description, static_cast<std::time_t>(x.LastChangeTime)});
      subject_unseen_ = true;
      // Comes after the last test of the old state; `unseen` and `which` were taken from the
      // snapshot, so this entry still appears as new.
      if (job_.publish.mark_published_web_pages) MarkViewedSeen(doc_, x.Id);
    }
    Emit(page, which);
  }

  // Step E.
  void End() {
    bool complete = false;
    if (main_) {
      if (main_->status() == FileStatus::kOk && !result_.out_of_disk)
        Emit(*main_, GuideTemplate::kMainEnd);
      // Close stands first on purpose: it may be the call that reports the full disk, and
      // out_of_disk is read after it.
      complete = Check(main_->Close()) && !result_.out_of_disk;
      main_.reset();
    }
    // Finish reads Mv_Main.htm back, so the file has to be closed by now.
    if (complete) complete = Finish();
    if (!complete) {
      RemoveTree(np_);
      RemoveTree(nc_);
      RemoveTree(p_ + kNewNoFrame);
    }
    result_.site_replaced = complete;
    if (env_.localiser) env_.localiser->EndRun();
  }

  // Step F: the frameless copies, the completed frame page, the swap.
  bool Finish() {
    Progress(steps_, "Finishing the Channel Guide");
    const std::string no_frame = p_ + kNewNoFrame;
    if (!MakeDirectory(no_frame)) return false;
    for (const auto& name : FilesIn(np_)) {
      // The main page gets no copy of its own; its lines go into the noframes part of the frame
      // page below.
      if (name == "Mv_Main.htm") continue;
      const auto lines = ReadLines(np_ + name);
      if (!lines) return false;
      SiteFile out(no_frame + name, write_);
      for (std::string line : *lines) {
        for (std::size_t at; (at = line.find(kTreeTarget)) != std::string::npos;)
          line.replace(at, kTreeTarget.size(), " ");
        out.Write(line + "\n");
      }
      if (!Check(out.Close())) return false;
    }

    // This is the supplied layout that Prepare copied here, still without its frameless part.
    const auto layout = ReadLines(p_ + "Ch_Guide.htm");
    const auto main_lines = ReadLines(np_ + "Mv_Main.htm");
    if (!layout || !main_lines) return false;
    // Built under another name, so a failed write leaves Ch_Guide.htm as it was.
    const std::string temp = p_ + "Temp.htm";
    SiteFile out(temp, write_);
    for (const auto& line : *layout) {
      out.Write(line + "\n");
      // The line with the noframes tag is still copied; what follows it in the layout is replaced
      // by the main page's lines.
      if (line.find("<noframes>") != std::string::npos) break;
    }
    for (const auto& line : *main_lines)
      if (auto frameless = FramelessMainLine(line)) out.Write(*frameless + "\n");
    if (!Check(out.Close())) {
      RemoveQuietly(temp);
      return false;
    }
    const std::string feed = p_ + "Temp.xml";
    SiteFile feed_file(feed, write_);
    feed_file.Write(AtomFeed(feed_, "urn:tidelantern:channel-guide", env_.clock->Now()));
    if (!Check(feed_file.Close())) {
      RemoveQuietly(temp);
      RemoveQuietly(feed);
      return false;
    }

    // By now the new files are written and closed, so a failed write can no longer stop the run
    // halfway. Targets go before the pages that link to them: the cache first, then the folder
    // pages, the frame page after both.
    SwapIn(nc_, p_ + kLiveCache, p_ + "Tmp_Cache/");
    SwapIn(no_frame, p_ + kLiveNoFrame, p_ + "Tmp_NoFrame/");
    SwapIn(np_, p_ + kLivePub, p_ + "Tmp_Pub/");
    RenameQuietly(temp, p_ + "Ch_Guide.htm");
    RenameQuietly(feed, p_ + kFeedFile);
    return true;
  }

  const PublishJob& job_;
  PublishEnv& env_;
  CWathDoc& doc_;
  // np_ and nc_ are built from p_, and members are initialised in the order of declaration, so p_
  // has to stay first.
  const std::string p_, np_, nc_;
  WriteCall write_;
  std::optional<GuideTemplates> templates_;
  PlaceholderValues values_;
  std::unique_ptr<SiteFile> main_;
  PublishResult result_;
  int steps_ = 1;
  // folder_ is subject_dir_ without its slash. Walk sets these two per Subject, WriteFolderPage
  // the other two once its page is open.
  std::string folder_, subject_dir_, source_dir_, target_dir_;
  bool subject_unseen_ = false;
  std::vector<FeedEntry> feed_;  // the published updates
};

}  // namespace

std::optional<std::string> FramelessMainLine(std::string line) {
  // The layout already supplies these opening lines, so they must not appear a second time inside
  // it.
  if (line.find("<!DOCTYPE") != std::string::npos || line.find("<HTML>") != std::string::npos)
    return std::nullopt;
  for (std::size_t at; (at = line.find(kTreeTarget)) != std::string::npos;)
    line.replace(at, kTreeTarget.size(), " ");
  // The frame page lies in the publish directory itself, one level above Mv_Main.htm, so "../x"
  // becomes "./x". Longer runs of dots in the text shrink to one as well.
  for (std::size_t at; (at = line.find("..")) != std::string::npos;) line.replace(at, 2, ".");
  const std::size_t link = line.find("A HREF=");
  // Ten characters cover `A HREF="./`, so `A HREF="./S1.htm"` becomes `A HREF="./NoFrame/S1.htm"`.
  // This fits value 2 as Walk sets it, and changes the first link of a line only.
  if (link != std::string::npos && link + 10 <= line.size()) line.insert(link + 10, "NoFrame/");
  return line;
}

PublishResult RunPublish(const PublishJob& job, PublishEnv& env) { return Run(job, env).Go(); }

}  // namespace tl
