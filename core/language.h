// The languages the programs speak. Their own words are the Simplified Chinese of core/texts.h; every
// other language is a table from those words to its own, generated at build time from the Linux
// program's Qt translation (ui_qt/translations/harlomyx_<tag>.ts), so that every program says the
// same. A front end translates each text it shows through the chosen Words: a caption as it is, a
// sentence with values by translating its whole pattern, then filling it.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace hx {

struct Translation {
  const wchar_t* source;       // the program's own words, as in core/texts.h
  const wchar_t* translation;  // the same in the other language
  // What tells this text from another of the same words that the other language says otherwise
  // (the .ts message's <comment>, Qt's disambiguation); null for most.
  const wchar_t* disambiguation = nullptr;
};

// One of the program's texts as a translation looks it up: its words, and for the few that need it
// the disambiguation that tells it from another of the same words.
struct Text {
  constexpr Text(const wchar_t* words, const wchar_t* disambiguation = nullptr) noexcept
      : words(words), disambiguation(disambiguation) {}
  const wchar_t* words;
  const wchar_t* disambiguation;
};

class Words {
 public:
  // The program's own words: every text as it is.
  constexpr Words() = default;
  constexpr explicit Words(std::span<const Translation> table) : table_(table) {}

  // The text in this language; the text itself where the table has none.
  const wchar_t* operator()(Text text) const noexcept;
  // The pattern in this language with its "%1" … "%9" filled in (the values are not translated).
  std::wstring Fill(Text pattern, std::initializer_list<std::wstring_view> values) const;
  std::span<const Translation> Table() const noexcept { return table_; }

 private:
  std::span<const Translation> table_;
};

// A language the programs speak: one line of the table in core/language.cpp.
struct Language {
  // Its translation's tag as the .ts file names it (harlomyx_<name>.ts, the Linux program's
  // harlomyx_<name>.qm): "en", "zh_TW"; "zh_CN" for the program's own words, which have no file.
  const wchar_t* name;
  // The user languages it is for, as language tags separated by spaces: "zh-TW zh-HK zh-MO zh-Hant"
  // takes every tag of the language "zh" with the region TW, HK or MO or the script Hant.
  const wchar_t* tags;
  Words words;
};

// Every language, the program's own words among them; the first is the one for every language
// without a line of its own.
std::span<const Language> Languages() noexcept;
// The language for a tag as Windows names the user's interface language ("zh-TW", "en-US"; "_" is
// taken as "-", case does not matter; a POSIX locale's ".UTF-8" or "@euro" is ignored too): the line
// with a tag that matches the most of its subtags, the earlier of two that match as many; the first
// line when none matches.
const Language& LanguageFor(std::wstring_view tag);
// Its words: Simplified Chinese for "zh-CN", "zh-SG" and "zh", Traditional for "zh-TW", "zh-HK" and
// "zh-MO", English for every language without a translation.
inline Words WordsForLanguage(std::wstring_view tag) { return LanguageFor(tag).words; }

}  // namespace hx
