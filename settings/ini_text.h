// setting.ini as a user may have saved it: Notepad writes UTF-8 (with or without a byte-order mark)
// or "Unicode" (UTF-16LE with a mark), where the program itself writes the ANSI code page. The
// private-profile functions read such files wrongly (a UTF-8 mark hides the first section, UTF-8
// text comes back as the ANSI code page's characters), so Unicode files are read and written here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hx {

enum class IniEncoding {
  Ansi,     // the system's ANSI code page (what the program writes, through the profile functions)
  Utf8,     // UTF-8 without a mark
  Utf8Bom,  // UTF-8 after EF BB BF
  Utf16Le,  // UTF-16LE after FF FE
};

// The encoding of a file's bytes. A mark decides; without one, bytes that are all ASCII are Ansi
// (either reading gives the same text), and bytes that form well-formed UTF-8 are Utf8: that is what
// Notepad saves by default, and ANSI Chinese text (GBK) hardly ever happens to form valid UTF-8.
// Anything else is Ansi.
IniEncoding DetectIniEncoding(std::string_view bytes);

// The text of a Unicode file's bytes, without the mark. Ill-formed sequences read as U+FFFD.
std::wstring DecodeIniText(std::string_view bytes, IniEncoding encoding);
// The bytes of a Unicode file holding `text`, with the encoding's mark.
std::string EncodeIniText(std::wstring_view text, IniEncoding encoding);

// The value of `key` in `section`, as the profile functions find it: the first section of that name
// and its first line "key=value", names compared without regard to case or surrounding blanks, the
// value without surrounding blanks or one pair of enclosing quotes. nullopt when there is none.
std::optional<std::wstring> IniValue(std::wstring_view text, std::wstring_view section, std::wstring_view key);

// The text with `key` in `section` set to `value`: the key's first line in the section's first
// occurrence is replaced; a missing key is added after the section's last entry; a missing section is
// added at the end. Every other line, and every line ending, stays as it was. New lines end as the
// text's first line does, or with `newline` when no line of the text has an ending.
std::wstring IniWithValue(std::wstring_view text, std::wstring_view section, std::wstring_view key,
                          std::wstring_view value, std::wstring_view newline = L"\r\n");

// UTF-8 of the text (a lone surrogate gets the usual three-byte form): utf8::Encode.
std::string Utf8Bytes(std::wstring_view text);
// The text of well-formed UTF-8 bytes (lone surrogates accepted, as Utf8Bytes writes them); nullopt
// for anything else: truncated or overlong sequences, stray continuation bytes, values past U+10FFFF.
std::optional<std::wstring> TextOfUtf8(std::string_view bytes);

}  // namespace hx
