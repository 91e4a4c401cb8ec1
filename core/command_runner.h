// The command the user has the program run once when every watched download is gone (OnDone= in
// the settings; a phone notification, say). The controller decides when, and the variables it is
// given; each platform runs it: without a shell, bounded in time, its output logged. A command that
// fails is logged by the runner and never stops the road.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hx {

// A command line as the settings hold it (OnDone=): words split at blanks and tabs; "…" and '…'
// group (inside "…" a backslash escapes the next character), and a backslash outside quotes
// escapes the next character. No shell: nothing else is special. nullopt for an unclosed quote or
// a trailing backslash.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line);

// One argument as Windows programs read their command line back (CommandLineToArgvW and the C
// runtime): left as it is when nothing in it needs quoting, else in "…" with each quote escaped and
// the backslashes before a quote (or before the closing quote) doubled.
std::wstring QuoteWindowsArgument(std::wstring_view argument);

// The command line CreateProcessW is given for `words`: the program first, quoted only around blanks
// (Windows reads the program's name up to the next quote, without escapes), then each argument
// quoted as above. nullopt without words, or when the program's name holds a quote or is empty.
std::optional<std::wstring> WindowsCommandLine(const std::vector<std::wstring>& words);

// What OnDone is run with: the setting's text, and the variables set for it on top of the program's
// own environment, in order.
struct DoneCommand {
  std::wstring command;
  std::vector<std::pair<std::wstring, std::wstring>> environment;
  bool operator==(const DoneCommand&) const = default;
};

class CommandRunner {
 public:
  virtual ~CommandRunner() = default;
  // Returns at once (the command runs on); never throws.
  virtual void Run(const DoneCommand& done) noexcept = 0;
  // A command started by Run has not ended yet (nor been stopped after its time).
  virtual bool Running() const noexcept = 0;
};

}  // namespace hx
