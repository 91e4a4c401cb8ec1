#include "core/window_work.h"

#include <exception>
#include <iterator>
#include <map>
#include <string_view>
#include <utility>

namespace hx {

WindowWork::WindowWork(Sources sources, Answers answers, std::function<void()> finished)
    : sources_(std::move(sources)), answers_(std::move(answers)), jobs_(std::move(finished)) {}

WindowWork::~WindowWork() { AbandonAll(); }

void WindowWork::AbandonAll() noexcept {
  listing_.Reset();
  round_.Reset();
  details_.Reset();
  link_.Reset();
  fates_.Reset();
}

void WindowWork::List(std::wstring mask) { StartListing({std::move(mask)}, std::nullopt); }

void WindowWork::List(FolderChoice choice) { StartListing({}, std::move(choice)); }

void WindowWork::StartListing(std::vector<std::wstring> givenMasks, std::optional<FolderChoice> choice) {
  details_.Reset();  // the rows it was reading for are about to go
  rowsPending_ = true;
  if (!choice) masks_ = std::make_shared<const std::vector<std::wstring>>(givenMasks);
  // Replaces a listing perhaps stuck on a share that went away.
  listing_ = jobs_.Start(BackgroundJobs::StagedWork(
      [this, givenMasks = std::move(givenMasks), choice = std::move(choice), searcher = sources_.searcher,
       partMets = sources_.partMets, ansi = sources_.ansi, tempFolders = sources_.tempFolders](
          const BackgroundJobs::Abandoned& abandoned, const BackgroundJobs::Outbox& outbox) {
        const auto goOn = [&] { return !abandoned->load(); };
        auto masks = std::make_shared<std::vector<std::wstring>>(givenMasks);
        std::optional<FolderListing> listing;
        if (choice) {
          std::optional<std::vector<std::wstring>> clientFolders;
          try {
            if (tempFolders != nullptr) clientFolders = tempFolders->TempFolders();
          } catch (const std::exception&) {
            // (no memory) the box's folder alone
          }
          listing.emplace();
          listing->watched = ChooseWatchedFolders(*choice, clientFolders);
          masks->clear();
          for (const std::wstring& folder : listing->watched.folders) masks->push_back(ListingMask(folder, choice->paths));
        }
        // The folders one after the other; one that cannot be read leaves the others' rows.
        std::vector<TaskRow> rows;
        std::vector<std::size_t> starts;  // where each folder's rows begin
        for (std::size_t f = 0; f < masks->size() && goOn(); ++f) {
          starts.push_back(rows.size());
          bool unreadable = false;
          std::vector<TaskRow> found = ListPartRows((*masks)[f], *searcher, goOn, unreadable);
          if (unreadable && listing) listing->unreadable.push_back(listing->watched.folders[f]);
          rows.insert(rows.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
        }
        const auto deliverRows = [this, masks, listing = std::move(listing)](std::vector<TaskRow> rows) {
          rowsPending_ = false;
          masks_ = masks;
          if (listing && answers_.folders) answers_.folders(*listing);
          answers_.listed(std::move(rows));
        };
        if (partMets == nullptr || rows.empty() || !goOn()) {
          return std::function<void()>([this, deliverRows, rows = std::move(rows)]() mutable {
            listing_.Reset();
            deliverRows(std::move(rows));
          });
        }
        // The rows go to the window at once. Which companion files each has, and what each download
        // is, follow as they are read on this thread: shown only, the monitor goes on probing the
        // ".part" files alone.
        std::vector<std::wstring> paths;
        paths.reserve(rows.size());
        for (const TaskRow& row : rows) paths.push_back(row.FullPath);
        outbox.Post([deliverRows, rows = std::move(rows)]() mutable { deliverRows(std::move(rows)); });
        auto batch = std::make_shared<DetailsRound>();
        auto handedOver = std::chrono::steady_clock::now();
        for (std::size_t f = 0; f < starts.size() && goOn(); ++f) {
          const std::size_t end = f + 1 < starts.size() ? starts[f + 1] : paths.size();
          if (starts[f] == end) continue;
          // Each row's path is its mask's directory part and its file's name.
          const std::wstring& mask = (*masks)[f];
          const std::size_t nameStart = DirectoryPart(mask).size();
          const FolderCompanions companions = ListCompanions(mask, *searcher, goOn);
          for (std::size_t i = starts[f]; i < end && goOn(); ++i) {
            const std::wstring_view caption = std::wstring_view(paths[i]).substr(nameStart);
            CompanionFiles files = companions.Of(caption);
            if (files.Empty()) continue;
            TaskRow row{std::wstring(caption), std::move(paths[i]), false, {}, std::move(files)};
            try {
              row.Details = DescribePart(row, *partMets, ansi);
            } catch (const std::exception&) {
              // (out of memory, say) the row still works without its details
            }
            // Unreadable files go too: their companions tell the later readings nothing has changed.
            batch->places.push_back(i);
            batch->rows.push_back(std::move(row));
            const auto now = std::chrono::steady_clock::now();
            if (batch->places.size() >= kBatchRows || now - handedOver >= kBatchTime) {
              outbox.Post([this, batch] { answers_.listingDescribed(*batch, false); });
              batch = std::make_shared<DetailsRound>();
              handedOver = now;
            }
          }
        }
        return std::function<void()>([this, batch] {
          listing_.Reset();
          answers_.listingDescribed(*batch, true);
        });
      }));
}

void WindowWork::CheckStart(ProbeRound round) { Probe(std::move(round), &Answers::startChecked); }
void WindowWork::Tick(ProbeRound round) { Probe(std::move(round), &Answers::ticked); }

void WindowWork::Probe(ProbeRound round, RoundAnswer answer) {
  round_ = jobs_.Start([this, answer, probe = sources_.probe, storage = sources_.storage,
                        round = std::move(round)](const BackgroundJobs::Abandoned& abandoned) {
    auto verdict =
        std::make_shared<const RoundVerdict>(RunProbeRound(round, *probe, storage.get(), abandoned.get()));
    return std::function<void()>([this, answer, verdict] {
      round_.Reset();
      (answers_.*answer)(*verdict);
    });
  });
}

void WindowWork::Describe(DetailsRound round) {
  details_.Reset();
  if (sources_.partMets == nullptr) return;
  auto shared = std::make_shared<DetailsRound>(std::move(round));
  details_ = jobs_.Start([this, searcher = sources_.searcher, source = sources_.partMets, shared, masks = masks_,
                          ansi = sources_.ansi](const BackgroundJobs::Abandoned& abandoned) {
    const auto goOn = [&] { return !abandoned->load(); };
    // One search of each folder tells which companion files changed since each row's last reading.
    std::map<std::size_t, FolderCompanions> found;  // by the mask of the folder
    for (TaskRow& row : shared->rows) {
      if (!goOn()) break;
      row.Details = {};
      // The row's folder: its path without its name, as the listing made it.
      const std::wstring_view path = row.FullPath;
      const std::wstring_view folder =
          path.ends_with(row.Caption) ? path.substr(0, path.size() - row.Caption.size()) : std::wstring_view();
      std::size_t m = 0;
      while (masks->size() > 1 && m < masks->size() && DirectoryPart((*masks)[m]) != folder) ++m;
      if (m == masks->size()) continue;
      auto companions = found.find(m);
      if (companions == found.end()) companions = found.emplace(m, ListCompanions((*masks)[m], *searcher, goOn)).first;
      CompanionFiles now = companions->second.Of(row.Caption);
      if (now.SameAs(row.Companions)) continue;  // nothing to read again
      row.Companions = std::move(now);
      try {
        row.Details = DescribePart(row, *source, ansi);
      } catch (const std::exception&) {
        // the row keeps what it showed
      }
    }
    return std::function<void()>([this, shared] {
      details_.Reset();
      answers_.described(*shared);
    });
  });
}

bool WindowWork::AskLink() {
  if (sources_.link == nullptr || linkRunning_->load()) return false;
  linkRunning_->store(true);
  try {
    link_ = jobs_.Start([this, link = sources_.link, running = linkRunning_](const BackgroundJobs::Abandoned&) {
      struct Done {
        std::atomic<bool>& running;
        ~Done() { running.store(false); }
      } done{*running};
      auto answer = std::make_shared<const LiveAnswer>(link->Query());
      return std::function<void()>([this, answer] {
        link_.Reset();
        answers_.linked(*answer);
      });
    });
  } catch (...) {
    linkRunning_->store(false);
    throw;
  }
  return true;
}

bool WindowWork::Judge(FatesRound round) {
  fates_.Reset();
  if (sources_.evidence == nullptr) return false;
  auto shared = std::make_shared<FatesRound>(std::move(round));
  fates_ = jobs_.Start([this, source = sources_.evidence, shared](const BackgroundJobs::Abandoned& abandoned) {
    shared->fates = GatherFates(shared->downloads, *source, abandoned.get());
    return std::function<void()>([this, shared] {
      fates_.Reset();
      answers_.judged(*shared);
    });
  });
  return true;
}

}  // namespace hx
