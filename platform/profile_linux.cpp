#include "platform/profile_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/files_linux.h"
#include "platform/text_linux.h"
#include "settings/ini_text.h"

namespace hx::lnx {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// What the kernel allows in a path resolution (MAXSYMLINKS); a longer chain is a loop.
constexpr int kMaxLinks = 40;

// A file's text and the form to write it back in. There is no ANSI code page on Linux: a file
// without a mark is UTF-8, and bytes that are not UTF-8 come back as they were (FromUtf8/ToUtf8).
struct IniFile {
  IniEncoding encoding = IniEncoding::Utf8;
  std::wstring text;
};

IniFile DecodeFile(std::string_view bytes) {
  switch (const IniEncoding encoding = DetectIniEncoding(bytes)) {
    case IniEncoding::Utf16Le:
      return {encoding, DecodeIniText(bytes, encoding)};
    case IniEncoding::Utf8Bom:
      return {encoding, FromUtf8(bytes.substr(kUtf8Mark.size()))};
    case IniEncoding::Utf8:
    case IniEncoding::Ansi:
      break;
  }
  return {IniEncoding::Utf8, FromUtf8(bytes)};
}

std::string EncodeFile(const IniFile& file) {
  switch (file.encoding) {
    case IniEncoding::Utf16Le:
      return EncodeIniText(file.text, file.encoding);
    case IniEncoding::Utf8Bom:
      return std::string(kUtf8Mark) + ToUtf8(file.text);
    case IniEncoding::Utf8:
    case IniEncoding::Ansi:
      break;
  }
  return ToUtf8(file.text);
}

std::string ParentDirectory(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

bool MakeDirectories(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return true;
  struct stat info {};
  if (::stat(dir.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  if (!MakeDirectories(ParentDirectory(dir))) return false;
  return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// The file a write to `path` is meant for: `path` itself, or the end of the chain of symbolic links
// that starts there (which need not exist yet). nullopt when the chain cannot be followed.
std::optional<std::string> WriteTarget(std::string path) {
  for (int links = 0; links <= kMaxLinks; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      return std::nullopt;
    }
    if (!S_ISLNK(info.st_mode)) return path;
    std::string holds(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t length = ::readlink(path.c_str(), holds.data(), holds.size());
    if (length < 0 || static_cast<std::size_t>(length) >= holds.size()) return std::nullopt;  // changed meanwhile
    holds.resize(static_cast<std::size_t>(length));
    path = holds.starts_with('/') ? holds : ParentDirectory(path) + "/" + holds;
  }
  return std::nullopt;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the file beside `target` and renames it over the old one, with the old one's mode (and, for
// root, its owner); a new file is 0600.
bool ReplaceFile(const std::string& target, const struct stat* old, const std::string& bytes) {
  if (!MakeDirectories(ParentDirectory(target))) return false;
  const std::string temp = target + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  bool written = true;
  if (old != nullptr) {
    // The owner first: a change of owner clears the set-user-ID and set-group-ID bits.
    if (::geteuid() == 0) written = ::fchown(fd, old->st_uid, old->st_gid) == 0;
    written = written && ::fchmod(fd, old->st_mode & 07777) == 0;
  }
  written = written && WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool IsReadOnlyMode(mode_t mode, uid_t owner, uid_t caller) {
  if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return true;
  return owner == caller && (mode & S_IWUSR) == 0;
}

std::wstring LinuxProfileStore::Read(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                                     const std::wstring& fallback) {
  const auto bytes = ReadFileBytes(ToUtf8(file));
  if (!bytes) return fallback;
  return IniValue(DecodeFile(*bytes).text, section, key).value_or(fallback);
}

bool LinuxProfileStore::Write(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                              const std::wstring& value) {
  const std::optional<std::string> target = WriteTarget(ToUtf8(file));
  if (!target) return false;

  IniFile ini;
  struct stat old {};
  const bool exists = ::stat(target->c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode) || IsReadOnlyMode(old.st_mode, old.st_uid, ::geteuid()) || ::access(target->c_str(), W_OK) != 0) {
      return false;
    }
    const auto bytes = ReadFileBytes(*target);
    if (!bytes) return false;  // there but unreadable: never overwrite what cannot be kept
    ini = DecodeFile(*bytes);
  } else if (errno != ENOENT) {
    return false;
  }
  ini.text = IniWithValue(ini.text, section, key, value, L"\n");
  return ReplaceFile(*target, exists ? &old : nullptr, EncodeFile(ini));
}

bool LinuxProfileStore::AnsiCanHold(std::wstring_view) { return true; }

std::wstring SettingsPathFor(const char* xdgConfigHome, const char* home) {
  std::string base;
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    base = xdgConfigHome;
  } else {
    base = std::string(home != nullptr ? home : "") + "/.config";
  }
  return FromUtf8(base) + L"/harlomyx/setting.ini";
}

std::wstring SettingsPathFromEnvironment() {
  return SettingsPathFor(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

}  // namespace hx::lnx
