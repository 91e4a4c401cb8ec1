/*
 * Converts between one line of text and a list of words, in two quoting dialects that must not be
 * mixed. SplitCommandLine reads the settings' dialect and JoinCommandLine writes it, so splitting
 * a joined line gives the same words back; the other two functions only write the Windows dialect.
 * No state is kept between calls.
 */
#include "core/command_runner.h"

#include <utility>

namespace hx {

std::optional<std::vector<std::string>> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty() so that a quoted nothing still counts: a "" b gives three words,
  // the middle one empty.
  bool inWord = false;
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      else if (c == '\\' && quote == '"' && i + 1 < line.size()) word += line[++i];
      else word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == '\\') {
      if (++i == line.size()) return std::nullopt;
      word += line[i];
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(word)), word.clear(), inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quote != 0) return std::nullopt;
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string JoinCommandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    // An empty word has to be quoted too, or it would vanish when the line is split again.
    if (!word.empty() && word.find_first_of(" \t\"'\\") == std::string::npos) {
      line += word;
      continue;
    }
    line += '"';
    for (const char c : word) {
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

std::wstring QuoteWindowsArgument(std::wstring_view argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) return std::wstring(argument);
  std::wstring quoted = L"\"";
  // Length of the current run of backslashes, held back until what follows is known: one before a
  // quote comes out as 2 * 1 + 1 = 3, one before a letter stays one.
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count as escapes only before a quote: there each one is doubled, and the quote
    // escaped by one more.
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    quoted += c;
    backslashes = 0;
  }
  quoted.append(2 * backslashes, L'\\');  // before the closing quote
  quoted += L'"';
  return quoted;
}

std::optional<std::wstring> WindowsCommandLine(const std::vector<std::wstring>& words) {
  if (words.empty() || words[0].empty() || words[0].find(L'"') != std::wstring::npos) return std::nullopt;
  std::wstring line = words[0].find_first_of(L" \t") == std::wstring::npos ? words[0] : L"\"" + words[0] + L"\"";
  for (std::size_t i = 1; i < words.size(); ++i) line += L' ' + QuoteWindowsArgument(words[i]);
  return line;
}

}  // namespace hx
