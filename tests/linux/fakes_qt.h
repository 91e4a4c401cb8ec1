// Stand-ins for the boxes of the Qt windows; the power control and the keep-awake lock are
// tests/common/recorders.h's.
#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/client_closer.h"
#include "core/deadline.h"
#include "core/file_probe.h"
#include "core/task_list.h"
#include "tests/common/recorders.h"
#include "tests/common/road_fakes.h"
#include "tests/native/sync_fakes.h"
#include "ui_qt/dialogs_qt.h"

namespace hx::fakes {

// Records every box; answers questions and the folder chooser from queues (No and Cancel when
// empty).
class FakeDialogs final : public ui_qt::Dialogs {
 public:
  QStringList informations;
  QStringList errors;
  QStringList questions;
  // Used up from the front, one per question: with {true, false} queued, three questions get Yes,
  // No, No.
  std::deque<bool> answers;
  std::deque<QString> folders;  // an empty one cancels
  int chooserCalls = 0;

  void Information(QWidget*, const QString& text) override { informations << text; }
  void Error(QWidget*, const QString& text) override { errors << text; }
  bool AskYesNo(QWidget*, const QString& text, const QString&) override {
    // Recorded before the queue is looked at, so a question with no queued answer still shows up
    // in the list.
    questions << text;
    if (answers.empty()) return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<QString> ChooseFolder(QWidget*, const QString&) override {
    // Counts cancelled calls too, since it comes before both early returns.
    ++chooserCalls;
    if (folders.empty()) return std::nullopt;
    // A copy, not a reference: pop_front destroys the element.
    const QString folder = folders.front();
    folders.pop_front();
    // Checked after the pop, so a cancel uses up its entry: {"", "/a"} cancels the first call and
    // gives "/a" to the second.
    if (folder.isEmpty()) return std::nullopt;
    return folder;
  }
};


// Passes the gate before each probe, then hands back the inner probe's result unchanged. Holds
// references only, so the inner probe and the gate must outlive it.
class GatedProbe final : public FileProbe {
 public:
  GatedProbe(FileProbe& inner, Gate& gate) : inner_(inner), gate_(gate) {}
  ProbeResult Probe(const std::wstring& path) override {
    gate_.Pass();
    return inner_.Probe(path);
  }

 private:
  FileProbe& inner_;
  Gate& gate_;
};

class GatedSearcher final : public DirectorySearcher {
 public:
  GatedSearcher(DirectorySearcher& inner, Gate& gate) : inner_(inner), gate_(gate) {}
  std::unique_ptr<DirectorySearch> Open(const std::wstring& mask) override {
    // Only the opening is gated; the search returned is the inner searcher's own, and its later
    // steps do not come through here.
    gate_.Pass();
    return inner_.Open(mask);
  }
  // Answered without passing the gate.
  bool CaseSensitive() const noexcept override { return inner_.CaseSensitive(); }

 private:
  DirectorySearcher& inner_;
  Gate& gate_;
};

}  // namespace hx::fakes
