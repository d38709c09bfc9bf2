// The fields of an item record, in record order, as one table.
// Each entry: X(kind, name, default-of-a-record-created-with-an-id).
// Kinds: Int (int32), Bool (int32 holding 0 or 1), Time (signed seconds since
// 1970, 0 = never), Span (signed seconds), Str (byte string).
// The table drives the accessors, the field-by-name access used by the
// command line and CopyProperties; the profile file has its own layout.
#pragma once

// Lists the item record's fields as X-macros: a user passes a macro as X, which is expanded once
// per entry, so one list can yield declarations, name lookups or copies that stay in step. Stored
// fields come first and memory-only ones follow in a second list. Position here does not set
// position on disk, because kLayout in profile_file.cpp picks members by name: RenderPage is the
// 26th entry here but value 89 in the file. A field added here is therefore neither saved nor
// loaded until kLayout gives it a slot, and the layout must still total 134 values.
#define TL_STORED_FIELDS(X)            \
  X(Int, Id, 0)                        \
  X(Int, ParentId, 0)                  \
  X(Str, SubjectDir, "")               \
  X(Str, ChannelDir, "")               \
  X(Str, VersionTag, "")               \
  X(Str, SourceExt, "")                \
  X(Str, FileExt, "")                  \
  X(Str, LastVersionTag, "")           \
  X(Int, UpdateState, 0)               \
  X(Int, NotifyPending, 0)             \
  X(Int, Kind, 0)                      \
  X(Str, CheckStamp, "")               \
  X(Str, RecordVersion, "v.1.1")       \
  X(Bool, LockDelete, 0)               \
  X(Bool, LockModify, 0)               \
  X(Bool, Visible, 1)                  \
  X(Bool, ProduceSaved, 0)             \
  X(Bool, ProduceInReceiver, 1)        \
  X(Str, Name, "")                     \
  X(Str, Location, "")                 \
  X(Str, Description, "")              \
  X(Bool, FollowLinks, 0)              \
  X(Int, LinkDepth, 0)                 \
  X(Bool, FollowExternalLinks, 0)      \
  X(Bool, ScheduleNewPages, 0)         \
  X(Bool, RenderPage, 0)               \
  X(Bool, UpdateOnStartup, 0)          \
  X(Bool, Scheduled, 1)                \
  X(Bool, OnSunday, 1)                 \
  X(Bool, OnMonday, 1)                 \
  X(Bool, OnTuesday, 1)                \
  X(Bool, OnWednesday, 1)              \
  X(Bool, OnThursday, 1)               \
  X(Bool, OnFriday, 1)                 \
  X(Bool, OnSaturday, 1)               \
  X(Int, RepeatMode, 0)                \
  X(Int, DailyHour, 8)                 \
  X(Int, DailyMinute, 0)               \
  X(Int, EveryHours, 2)                \
  X(Int, EveryMinutes, 0)              \
  X(Bool, UseWindow, 0)                \
  X(Int, FromHour, 8)                  \
  X(Int, FromMinute, 0)                \
  X(Int, ToHour, 18)                   \
  X(Int, ToMinute, 0)                  \
  X(Int, KeepVersions, 5)              \
  X(Bool, AlwaysRetrieve, 0)           \
  X(Int, ChangeThreshold, 3)           \
  X(Str, Keywords, "")                 \
  X(Bool, ChangeInText, 1)             \
  X(Bool, ChangeInLinks, 1)            \
  X(Bool, ChangeInImages, 0)           \
  X(Bool, SearchText, 1)               \
  X(Bool, SearchLinks, 1)              \
  X(Bool, SearchImages, 0)             \
  X(Bool, SearchTitle, 0)              \
  X(Bool, SearchComments, 0)           \
  X(Bool, SearchOther, 0)              \
  X(Bool, ExcludeMatching, 0)          \
  X(Bool, GroupChanges, 0)             \
  X(Bool, NewBorder, 1)                \
  X(Bool, NewBackground, 1)            \
  X(Bool, NewEmphasis, 0)              \
  X(Bool, DeletedBorder, 1)            \
  X(Bool, DeletedBackground, 1)        \
  X(Bool, DeletedStrikeout, 0)         \
  X(Bool, NotifyOnScreen, 0)           \
  X(Bool, NotifyEmail, 0)              \
  X(Bool, NotifyPager, 0)              \
  X(Str, UserId, "")                   \
  X(Str, Password, "")                 \
  X(Bool, PromptForLogin, 0)           \
  X(Bool, InChannelGuide, 1)           \
  X(Time, CreatedTime, 0)              \
  X(Int, SuccessCount, 0)              \
  X(Int, FailureCount, 0)              \
  X(Int, ConsecutiveFailures, 0)       \
  X(Time, LastChangeTime, 0)           \
  X(Time, LastMonitoredTime, 0)        \
  X(Str, LastError, "")                \
  X(Int, RelevantCount, 0)             \
  X(Int, SuccessSinceChange, 0)        \
  X(Int, FailureSinceChange, 0)        \
  X(Int, UnseenChildren, 0)            \
  X(Bool, PageFound, 1)                \
  X(Bool, CommandFileHeld, 0)

// Held in memory only; zero in a new or a loaded record.
#define TL_RUNTIME_FIELDS(X)           \
  X(Int, LinksFollowed, 0)             \
  X(Int, PagesRetrieved, 0)            \
  X(Int, RelevantPages, 0)             \
  X(Int, IncorrectLinks, 0)            \
  X(Int, BytesTransferred, 0)          \
  X(Time, ActiveSince, 0)              \
  X(Time, TransferStart, 0)            \
  X(Span, TransferTime, 0)             \
  X(Time, ScheduleMark, 0)             \
  X(Bool, DeleteAtExit, 0)             \
  X(Bool, PublishPending, 0)

// Expands X over the 86 stored entries and then the 11 runtime ones. Nothing separates the
// entries, so X has to supply its own semicolon or comma. Span occurs only in the runtime list, so
// an X used here must handle that kind, while one used with the stored list alone need not. Keep
// the two lists apart when code concerns the file: reading a record assigns only members that have
// a slot in kLayout, so runtime values are zero after ReadProfile because each record starts as a
// fresh CProfile, whereas ReadRecord into a record already in use leaves its runtime values as
// they were.
#define TL_ALL_FIELDS(X) TL_STORED_FIELDS(X) TL_RUNTIME_FIELDS(X)
