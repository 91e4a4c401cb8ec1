// What a main window hands off its thread, and how each answer comes back to it: the listing of the
// directory (its rows, then what the .part.met files say), the probe rounds of a start check or a tick, and
// the re-reading of the ticked rows' progress while watching. The decisions about the answers stay
// with the controller; this only carries the work and drops what is no longer wanted.
#pragma once

#include <chrono>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/background_jobs.h"
#include "core/file_probe.h"
#include "core/live_link.h"
#include "core/part_met.h"
#include "core/probe_round.h"
#include "core/progress_refresh.h"
#include "core/storage_identity.h"
#include "core/task_list.h"
#include "core/temp_folders.h"
#include "core/vanished_evidence.h"

namespace hx {

// What became of the ticked rows once their files went away: copies of what their details said and
// their places in the list; the job fills in the fates (none when the client's configuration names
// no places to look).
struct FatesRound {
  std::vector<std::size_t> places;
  std::vector<std::wstring> paths;
  std::vector<VanishedDownload> downloads;
  std::optional<std::vector<DownloadFate>> fates;
};

// What a listing found of its folders: which it listed, and those it could not read at all (their
// rows are missing, the others' are there).
struct FolderListing {
  WatchedFolders watched;
  std::vector<std::wstring> unreadable;  // directory texts, as in `watched`
  bool operator==(const FolderListing&) const = default;
};

class WindowWork {
 public:
  // Where the work looks. Each job shares them, so a job still stuck on a lost share when the
  // program ends reads on through sources that are still there.
  struct Sources {
    std::shared_ptr<DirectorySearcher> searcher;
    std::shared_ptr<FileProbe> probe;
    std::shared_ptr<PartMetSource> partMets;  // none: rows are not described
    AnsiDecoder ansi;                         // the names of files written on another system's code page
    // Which storage the rows' folder is on, asked in each probe round; none: never asked (the folder
    // left behind by an unmounted drive then counts its files as gone).
    std::shared_ptr<StorageProbe> storage = nullptr;
    std::shared_ptr<LiveLink> link{};         // none: the list shows what the files say
    std::shared_ptr<EvidenceSource> evidence{};  // none: what became of a vanished download is not looked for
    // The client's temporary folders, read by each listing; none: the box's folder alone is listed.
    std::shared_ptr<TempFolderSource> tempFolders{};
  };
  // The answers, called on the window's thread from Deliver(), each only for the job of its kind
  // still out.
  struct Answers {
    // The rows, as soon as the folder is listed (neither their companion files nor their details
    // known yet).
    std::function<void(std::vector<TaskRow> rows)> listed;
    std::function<void(const RoundVerdict& verdict)> startChecked;
    std::function<void(const RoundVerdict& verdict)> ticked;
    std::function<void(const DetailsRound& round)> described;
    // The listed rows that have companion files: those files and the details read from them, a
    // batch at a time (places in the listed rows); `last` for the final batch, perhaps empty. Comes
    // only for a listing that found rows, and only with a reader of .part.met files.
    std::function<void(const DetailsRound& batch, bool last)> listingDescribed;
    std::function<void(const LiveAnswer& answer)> linked{};
    std::function<void(const FatesRound& round)> judged{};
    // A listing of a FolderChoice: its folders, just before its rows.
    std::function<void(const FolderListing& listing)> folders{};
  };

  // `finished` as for BackgroundJobs: it tells the window's thread to call Deliver().
  WindowWork(Sources sources, Answers answers, std::function<void()> finished);
  WindowWork(const WindowWork&) = delete;
  WindowWork& operator=(const WindowWork&) = delete;
  ~WindowWork();  // abandons whatever is out; nothing waits for it

  // One job of each kind is out at a time: starting one abandons the one of its kind still out (its
  // answer never comes), and a new listing also abandons the progress reading of the old rows. A
  // listing answers with its rows first (one search for them), then searches the folder for their
  // companion files and reads their details on the same thread.
  void List(std::wstring mask);
  // The same for the folders the choice makes (ChooseWatchedFolders, with the client's temporary
  // folders read on the job's thread), one after the other: their rows in that order.
  void List(FolderChoice choice);
  // A listing is out: until its rows come, no command may see or produce a half-built list.
  bool Listing() const noexcept { return rowsPending_; }
  // The listed rows' details are still being read.
  bool DescribingListing() const noexcept { return listing_.Active() && !rowsPending_; }
  // The probes of a start check, or of a tick; either abandons the round of the other still out.
  void CheckStart(ProbeRound round);
  void Tick(ProbeRound round);
  // Reads again the details of the round's rows whose companion files changed since their last
  // reading, as one search of the last listing's folder shows them; no other file is opened.
  void Describe(DetailsRound round);
  // Gathers the evidence for a round of vanished rows; false (and nothing out) without a source.
  bool Judge(FatesRound round);

  // Asks the live link once, unless there is none or a question is still running (also one whose
  // answer is no longer wanted: never two at once, however long one takes). False when none began.
  bool AskLink();
  bool HasLink() const noexcept { return sources_.link != nullptr; }
  bool LinkRunning() const noexcept { return linkRunning_ && linkRunning_->load(); }

  void AbandonRound() noexcept { round_.Reset(); }
  void AbandonDetails() noexcept { details_.Reset(); }
  void AbandonFates() noexcept { fates_.Reset(); }
  void AbandonAll() noexcept;

  // How many rows' details a listing hands over at most in one batch, and how long it reads before
  // it hands over what it has: a few messages for a large folder, and early rows soon on a slow one.
  static constexpr std::size_t kBatchRows = 1000;
  static constexpr std::chrono::milliseconds kBatchTime{100};

  void Deliver() { jobs_.Deliver(); }
  // Jobs whose work is still running (abandoned or stuck ones included).
  std::size_t Running() const noexcept { return jobs_.Running(); }

 private:
  using RoundAnswer = std::function<void(const RoundVerdict& verdict)> Answers::*;
  void Probe(ProbeRound round, RoundAnswer answer);
  // A listing of `masks`, or of the choice's folders when there is one.
  void StartListing(std::vector<std::wstring> masks, std::optional<FolderChoice> choice);

  Sources sources_;
  Answers answers_;
  // The last listing's masks, set once its rows come: the folders a progress reading searches.
  std::shared_ptr<const std::vector<std::wstring>> masks_ = std::make_shared<const std::vector<std::wstring>>();
  bool rowsPending_ = false;
  JobHandle listing_;  // from the listing's start until its last batch of details
  JobHandle round_;
  JobHandle details_;
  JobHandle link_;
  std::shared_ptr<std::atomic<bool>> linkRunning_ = std::make_shared<std::atomic<bool>>(false);
  JobHandle fates_;
  BackgroundJobs jobs_;  // last: it goes first, and with it every answer not yet delivered
};

}  // namespace hx
