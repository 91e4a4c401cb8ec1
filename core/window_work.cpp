#include "core/window_work.h"

#include <utility>

namespace hx {

WindowWork::WindowWork(Sources sources, Answers answers, std::function<void()> finished)
    : sources_(std::move(sources)), answers_(std::move(answers)), jobs_(std::move(finished)) {}

WindowWork::~WindowWork() { AbandonAll(); }

void WindowWork::AbandonAll() noexcept {
  listing_.Reset();
  round_.Reset();
  details_.Reset();
  fates_.Reset();
}

void WindowWork::List(std::wstring mask) {
  details_.Reset();  // the rows it was reading for are about to go
  // Replaces a listing perhaps stuck on a share that went away.
  listing_ = jobs_.Start([this, mask = std::move(mask), searcher = sources_.searcher, partMets = sources_.partMets,
                          ansi = sources_.ansi](const BackgroundJobs::Abandoned& abandoned) {
    const auto goOn = [&] { return !abandoned->load(); };
    std::vector<TaskRow> rows = ListPartFiles(mask, *searcher, goOn);
    // What each download is, read from its .part.met on the same thread: shown only, the monitor
    // goes on probing the ".part" files alone.
    if (partMets != nullptr && goOn()) DescribeRows(rows, *partMets, ansi, goOn);
    return std::function<void()>([this, rows = std::move(rows)]() mutable {
      listing_.Reset();
      answers_.listed(std::move(rows));
    });
  });
}

void WindowWork::CheckStart(ProbeRound round) { Probe(std::move(round), &Answers::startChecked); }
void WindowWork::Tick(ProbeRound round) { Probe(std::move(round), &Answers::ticked); }

void WindowWork::Probe(ProbeRound round, RoundAnswer answer) {
  round_ = jobs_.Start([this, answer, probe = sources_.probe,
                        round = std::move(round)](const BackgroundJobs::Abandoned& abandoned) {
    auto verdict = std::make_shared<const RoundVerdict>(RunProbeRound(round, *probe, abandoned.get()));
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
  details_ = jobs_.Start([this, source = sources_.partMets, shared,
                          ansi = sources_.ansi](const BackgroundJobs::Abandoned& abandoned) {
    DescribeRows(shared->rows, *source, ansi, [&] { return !abandoned->load(); });
    return std::function<void()>([this, shared] {
      details_.Reset();
      answers_.described(*shared);
    });
  });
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
