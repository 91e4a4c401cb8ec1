#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/linux_services.h"

namespace hx::lnx {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::vector<std::string> Lines(std::string bytes) {
  if (bytes.starts_with(kBom)) bytes.erase(0, kBom.size());
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    auto end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// "[name]" → name; nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return Trim(line.substr(1, line.size() - 2));
}

// The key of a "key=value" line, or nullopt.
std::optional<std::string_view> KeyOf(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, equals));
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

// Writes the file next to its place and renames it over the old one.
bool ReplaceFile(const std::string& path, const std::string& bytes) {
  if (!MakeDirectories(ParentDirectory(path))) return false;
  const std::string temp = path + ".tmp-" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::wstring LinuxProfileStore::Read(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                                     const std::wstring& fallback) {
  const auto bytes = ReadFileBytes(ToUtf8(file));
  if (!bytes) return fallback;
  const std::string wantedSection = ToUtf8(section);
  const std::string wantedKey = ToUtf8(key);
  bool inSection = false;
  for (const std::string& line : Lines(*bytes)) {
    if (const auto name = SectionName(line)) {
      inSection = EqualNoCase(*name, wantedSection);
      continue;
    }
    if (!inSection) continue;
    const auto lineKey = KeyOf(line);
    if (lineKey && EqualNoCase(*lineKey, wantedKey)) {
      return FromUtf8(Trim(std::string_view(line).substr(line.find('=') + 1)));
    }
  }
  return fallback;
}

bool LinuxProfileStore::Write(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                              const std::wstring& value) {
  const std::string path = ToUtf8(file);
  const std::string wantedSection = ToUtf8(section);
  const std::string wantedKey = ToUtf8(key);
  const std::string newLine = wantedKey + "=" + ToUtf8(value);

  std::vector<std::string> lines;
  if (const auto bytes = ReadFileBytes(path)) {
    lines = Lines(*bytes);
  } else if (::access(path.c_str(), F_OK) == 0) {
    return false;  // there but unreadable: never overwrite what cannot be kept
  }

  bool inSection = false;
  bool sectionSeen = false;
  bool written = false;
  std::size_t insertAt = lines.size();  // after the last line of the section
  for (std::size_t i = 0; i < lines.size() && !written; ++i) {
    if (const auto name = SectionName(lines[i])) {
      if (inSection) break;
      inSection = EqualNoCase(*name, wantedSection);
      if (inSection) {
        sectionSeen = true;
        insertAt = i + 1;
      }
      continue;
    }
    if (!inSection) continue;
    const auto lineKey = KeyOf(lines[i]);
    if (lineKey && EqualNoCase(*lineKey, wantedKey)) {
      lines[i] = newLine;
      written = true;
    } else if (!Trim(lines[i]).empty()) {
      insertAt = i + 1;
    }
  }
  if (!written) {
    if (sectionSeen) {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), newLine);
    } else {
      lines.push_back("[" + wantedSection + "]");
      lines.push_back(newLine);
    }
  }

  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  return ReplaceFile(path, out);
}

bool LinuxProfileStore::AnsiCanHold(std::wstring_view) { return true; }

}  // namespace hx::lnx
