// The resources of the built Harlomyx.exe (next to this test program): the manifest as Windows
// reads it, the version record and the icons. A resource that windres left out or that Windows
// would ignore shows here, not on a user's machine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/win/test_util_win.h"

namespace fs = std::filesystem;

namespace {

// The path is taken from the test program's own folder, so the current directory does not matter.
fs::path ProgramPath() { return hx::win::test::BinDir() / L"Harlomyx.exe"; }

std::string Utf8(const std::wstring& text) {
  // An empty text has to leave here, because WideCharToMultiByte fails when it is given a length
  // of 0.
  if (text.empty()) return {};
  // The first call only measures. Since the length is passed explicitly, no terminating zero is
  // counted: "Harlomyx 通用版" is 12 UTF-16 units and gives 18 bytes, 9 for the ASCII part and 3 for
  // each Chinese character.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  // A failed measurement gives an empty string, so the failure messages built from it still print.
  std::string out(size > 0 ? size : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                      nullptr, nullptr);
  return out;
}

// The raw bytes of one resource of `module`, empty when it is missing.
std::string ResourceBytes(HMODULE module, const wchar_t* name, const wchar_t* type) {
  HRSRC info = FindResourceW(module, name, type);
  if (!info) return {};
  HGLOBAL handle = LoadResource(module, info);
  const DWORD size = SizeofResource(module, info);
  const void* data = handle ? LockResource(handle) : nullptr;
  if (!data || size == 0) return {};
  // The size is passed because icon data contains zero bytes, at which a plain C string would end.
  // The result is a copy and stays valid after the module is freed.
  return std::string(static_cast<const char*>(data), size);
}

// Harlomyx.exe mapped as an image resource only: none of its code runs.
class ResourcesTest : public ::testing::Test {
 protected:
  // googletest runs this once before each suite derived from this fixture. The suites share the
  // static members, so each one loads the exe anew and TearDownTestSuite resets the handle for the
  // next.
  static void SetUpTestSuite() {
    path_ = ProgramPath();
    module_ = LoadLibraryExW(path_.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // The error code is saved at once, since later Windows calls may overwrite it before SetUp
    // reports it.
    loadError_ = module_ ? 0 : GetLastError();
  }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body, so the tests may use module_
    // without checking it.
    ASSERT_NE(module_, nullptr) << "cannot load " << Utf8(path_.wstring()) << ", error "
                                << loadError_;
  }

  static inline fs::path path_;
  static inline HMODULE module_ = nullptr;
  static inline DWORD loadError_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Manifest

class ExeManifestTest : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    // ASSERT_NE leaves only the base SetUp. Without this check the derived SetUp would go on with
    // a null module.
    if (HasFatalFailure()) return;
    // Number 1 is the resource id under which Windows looks for the manifest of an exe when it
    // creates the process.
    text_ = ResourceBytes(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    ASSERT_FALSE(text_.empty()) << "no RT_MANIFEST resource 1";
  }
  std::string text_;
};

// Each pattern uses [^>]* to stay inside one tag, which may span several lines. Attribute order
// matters: name has to come before version. The \s after dpiAware demands an attribute such as
// xmlns and also keeps the pattern from matching dpiAwareness.
TEST_F(ExeManifestTest, TextAsksForCommonControlsInvokerLevelAndDpiAwareness) {
  const struct {
    const char* what;
    std::regex pattern;
  } wanted[] = {
      {"common controls v6 dependency",
       std::regex(R"(<assemblyIdentity[^>]*name="Microsoft\.Windows\.Common-Controls"[^>]*)"
                  R"(version="6\.0\.0\.0")")},
      {"asInvoker", std::regex(R"(<requestedExecutionLevel[^>]*level="asInvoker")")},
      {"dpiAware true/pm", std::regex(R"(<dpiAware\s[^>]*>\s*true/pm\s*</dpiAware>)")},
      {"dpiAwareness PerMonitorV2,PerMonitor",
       std::regex(R"(<dpiAwareness\s[^>]*>\s*PerMonitorV2,\s*PerMonitor\s*</dpiAwareness>)")},
      {"longPathAware", std::regex(R"(<longPathAware\s[^>]*>\s*true\s*</longPathAware>)")},
  };
  for (const auto& w : wanted) {
    EXPECT_TRUE(std::regex_search(text_, w.pattern)) << w.what << " missing from the manifest";
  }
  // The process keeps the system's ANSI code page, the one that existing setting.ini files use.
  EXPECT_EQ(text_.find("activeCodePage"), std::string::npos);
}

TEST_F(ExeManifestTest, AssemblyVersionIsTheProjectVersion) {
  const std::regex identity(R"(<assemblyIdentity[^>]*name="Harlomyx\.Harlomyx"[^>]*>)");
  std::smatch found;
  // The whole tag is captured first and the version is then sought inside it, so the version of
  // the common controls dependency cannot satisfy the check.
  ASSERT_TRUE(std::regex_search(text_, found, identity)) << "no assemblyIdentity of the program";
  EXPECT_NE(found.str().find("version=\"" HX_VERSION_QUAD "\""), std::string::npos) << found.str();
}

// Windows ignores the whole manifest when an element uses a prefix that no xmlns:prefix declares.
TEST_F(ExeManifestTest, EveryNamespacePrefixIsDeclared) {
  // Matches opening and closing element names, not prefixed attributes. From <asmv3:application>
  // it captures asmv3, and the loop below then wants xmlns:asmv3= somewhere in the text.
  const std::regex prefixed(R"(<\/?([A-Za-z_][\w.-]*):[A-Za-z_])");
  std::set<std::string> prefixes;
  // The iterator keeps references to text_ and to the pattern, so both have to outlive the loop. A
  // default-constructed iterator marks the end.
  for (auto it = std::sregex_iterator(text_.begin(), text_.end(), prefixed);
       it != std::sregex_iterator(); ++it) {
    prefixes.insert((*it)[1].str());
  }
  for (const auto& prefix : prefixes) {
    EXPECT_NE(text_.find("xmlns:" + prefix + "="), std::string::npos)
        << "prefix " << prefix << " is used but never declared";
  }
}

// What the loader makes of the manifest: an activation context built from the exe's resource 1.
class ExeActivationContextTest : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    if (HasFatalFailure()) return;
    ACTCTXW request{};
    request.cbSize = sizeof request;
    // Without this flag CreateActCtxW would ignore lpResourceName.
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path_.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    context_ = CreateActCtxW(&request);
    // CreateActCtxW reports failure with INVALID_HANDLE_VALUE, not with null.
    ASSERT_NE(context_, INVALID_HANDLE_VALUE)
        << "the manifest does not parse, error " << GetLastError();
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there may be no context to release; the
    // initial value of context_ marks that case.
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
  }

  // A windowsSettings value of the manifest as Windows reads it ("" when absent).
  std::wstring Setting(const wchar_t* ns, const wchar_t* name) const {
    wchar_t value[128] = {};
    SIZE_T written = 0;
    // The flags are 0, so the handle passed in is queried and not the thread's active context. A
    // value that does not fit in 128 characters with its terminator fails too and reads as "".
    if (!QueryActCtxSettingsW(0, context_, ns, name, value, ARRAYSIZE(value), &written)) return {};
    return value;
  }

  HANDLE context_ = INVALID_HANDLE_VALUE;
};

TEST_F(ExeActivationContextTest, DpiSettingsAreRead) {
  const struct {
    const wchar_t* ns;
    const wchar_t* name;
    const wchar_t* value;
  } cases[] = {
      {L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware", L"true/pm"},
      {L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness",
       L"PerMonitorV2,PerMonitor"},
  };
  for (const auto& c : cases) {
    std::wstring value = Setting(c.ns, c.name);
    // Spaces are dropped before comparing, so "PerMonitorV2, PerMonitor" and
    // "PerMonitorV2,PerMonitor" both pass, as they do in the pattern of the manifest text test.
    std::erase(value, L' ');
    EXPECT_EQ(value, c.value) << Utf8(c.name);
  }
}

TEST_F(ExeActivationContextTest, RunsAsInvoker) {
  ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level{};
  ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, RunlevelInformationInActivationContext, &level,
                           sizeof level, nullptr))
      << GetLastError();
  EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
  EXPECT_FALSE(level.UiAccess);
}

TEST_F(ExeActivationContextTest, CommonControlsVersion6IsADependency) {
  // The context lists the program's own assembly and every assembly it depends on.
  SIZE_T needed = 0;
  // This call is expected to fail for want of a buffer. Its result is ignored because the size it
  // leaves in needed is what counts.
  QueryActCtxW(0, context_, nullptr, ActivationContextDetailedInformation, nullptr, 0, &needed);
  ASSERT_GT(needed, 0u);
  std::vector<unsigned char> buffer(needed);
  ASSERT_TRUE(QueryActCtxW(0, context_, nullptr, ActivationContextDetailedInformation,
                           buffer.data(), buffer.size(), &needed))
      << GetLastError();
  const auto* detail =
      reinterpret_cast<const ACTIVATION_CONTEXT_DETAILED_INFORMATION*>(buffer.data());
  bool found = false;
  // Assembly indexes run from 1 to ulAssemblyCount inclusive, hence the <=. The loop ends at the
  // first match.
  for (DWORD index = 1; index <= detail->ulAssemblyCount && !found; ++index) {
    SIZE_T size = 0;
    QueryActCtxW(0, context_, &index, AssemblyDetailedInformationInActivationContext, nullptr, 0,
                 &size);
    // An assembly that cannot be queried is passed over without a failure of its own; the test
    // fails at the end if no other one matches.
    if (size == 0) continue;
    std::vector<unsigned char> assembly(size);
    if (!QueryActCtxW(0, context_, &index, AssemblyDetailedInformationInActivationContext,
                      assembly.data(), assembly.size(), &size)) {
      continue;
    }
    const auto* info =
        reinterpret_cast<const ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION*>(assembly.data());
    // The length is in bytes and the constructor wants characters, so 120 bytes become 60. The
    // pointer leads into the assembly buffer, which goes at the end of this pass, so the text is
    // copied.
    const std::wstring identity(info->lpAssemblyEncodedAssemblyIdentity,
                                info->ulEncodedAssemblyIdentityLength / sizeof(wchar_t));
    found = identity.find(L"Microsoft.Windows.Common-Controls") != std::wstring::npos &&
            identity.find(L"6.0.") != std::wstring::npos;
  }
  EXPECT_TRUE(found) << "common controls v6 not among " << detail->ulAssemblyCount << " assemblies";
}

// ---------------------------------------------------------------------------------------------
// Version record

class ExeVersionRecordTest : public ResourcesTest {
 protected:
  void SetUp() override {
    ResourcesTest::SetUp();
    if (HasFatalFailure()) return;
    const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), nullptr);
    ASSERT_GT(size, 0u) << "no version record, error " << GetLastError();
    // VerQueryValueW returns pointers into this buffer, so record_ must not be resized while a
    // result of Value is in use.
    record_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, record_.data())) << GetLastError();
  }

  // The value at `key` and its length in units of the value's type; {nullptr, 0} when missing.
  std::pair<const void*, UINT> Value(const wchar_t* key) {
    void* value = nullptr;
    UINT length = 0;
    // For the root block and for Translation the length is in bytes, which is why the callers
    // compare it with sizeof; for strings it is in characters.
    if (!VerQueryValueW(record_.data(), key, &value, &length)) return {nullptr, 0};
    return {value, length};
  }

  std::vector<unsigned char> record_;
};

TEST_F(ExeVersionRecordTest, FixedVersionsAreOneZeroZeroZero) {
  // The key is a single backslash, the root block, which holds the VS_FIXEDFILEINFO.
  auto [value, length] = Value(L"\\");
  ASSERT_NE(value, nullptr);
  ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first, so this is 0x00010000. The numbers are written out here: a
  // new project version needs this test changed, and the ProductVersion row in
  // StringsOfTheChineseBlock as well.
  const DWORD oneZero = MAKELONG(0, 1);  // major 1 (high word), minor 0 (low word)
  EXPECT_EQ(fixed->dwFileVersionMS, oneZero);
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, oneZero);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

// The numbers and the ProductVersion string follow project(VERSION); the FileVersion string does not.
TEST_F(ExeVersionRecordTest, VersionsAreTheProjectVersion) {
  unsigned parts[4] = {};
  // All four numbers have to be read, or the comparisons below would run against leftover zeros.
  ASSERT_EQ(std::sscanf(HX_VERSION_QUAD, "%u.%u.%u.%u", &parts[0], &parts[1], &parts[2], &parts[3]), 4);
  auto [fixedValue, fixedLength] = Value(L"\\");
  ASSERT_NE(fixedValue, nullptr);
  ASSERT_GE(fixedLength, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(fixedValue);
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(parts[1], parts[0])));
  EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(MAKELONG(parts[3], parts[2])));
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);

  // The block name is the translation pair in hexadecimal: language 0804, then code page 04B0. It
  // has to agree with the values the Translation test checks.
  auto [text, length] = Value(L"\\StringFileInfo\\080404B0\\ProductVersion");
  ASSERT_NE(text, nullptr);
  // The empty wide literal in front turns the narrow macro into a wide string when the compiler
  // joins the two.
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(text)), L"" HX_VERSION_QUAD);
}

TEST_F(ExeVersionRecordTest, OnlyTranslationIsSimplifiedChineseUnicode) {
  auto [value, length] = Value(L"\\VarFileInfo\\Translation");
  ASSERT_NE(value, nullptr);
  // One language and code page pair is two WORDs, 4 bytes; a second translation would make it 8.
  ASSERT_EQ(length, 2 * sizeof(WORD));
  const auto* pair = static_cast<const WORD*>(value);
  EXPECT_EQ(pair[0], 0x0804);  // language 2052
  EXPECT_EQ(pair[1], 1200);    // code page 0x04B0
}

TEST_F(ExeVersionRecordTest, StringsOfTheChineseBlock) {
  const struct {
    const wchar_t* key;
    const wchar_t* expected;  // nullptr: any text that is not empty
  } cases[] = {
      {L"FileDescription", L"Harlomyx \u901A\u7528\u7248"},  // "Harlomyx 通用版"
      {L"ProductName", L"Harlomyx \u901A\u7528\u7248"},
      {L"FileVersion", L"2.0.0.0"},
      {L"ProductVersion", L"1.0.0.0"},
      {L"OriginalFilename", L"Harlomyx.exe"},
      {L"CompanyName", nullptr},
      {L"LegalCopyright", nullptr},
      {L"InternalName", nullptr},
  };
  for (const auto& c : cases) {
    const std::wstring key = std::wstring(L"\\StringFileInfo\\080404B0\\") + c.key;
    auto [value, length] = Value(key.c_str());
    const std::string name = Utf8(c.key);
    if (!value) {
      // A missing string is recorded and the loop goes on, so one run reports every string that is
      // wrong.
      ADD_FAILURE() << name << " missing";
      continue;
    }
    const std::wstring text(static_cast<const wchar_t*>(value));
    if (c.expected) {
      EXPECT_EQ(text, c.expected) << name << " reads " << Utf8(text);
    } else {
      EXPECT_FALSE(text.empty()) << name << " is empty";
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Icons

#pragma pack(push, 2)
struct GroupIconEntry {  // GRPICONDIRENTRY
  // One byte cannot hold 256, so the format stores that width as 0; Images turns it back.
  BYTE width;
  BYTE height;
  BYTE colorCount;
  BYTE reserved;
  WORD planes;
  WORD bitCount;
  DWORD bytesInRes;
  // Names the RT_ICON resource with the pixels. Packing to 2 lets the entry end here at 14 bytes;
  // default alignment would pad it to 16, and the second entry would be read 2 bytes too far on.
  WORD id;
};
struct GroupIconHeader {  // GRPICONDIR without its entries
  WORD reserved;
  WORD type;
  WORD count;
};
#pragma pack(pop)

class ExeIconTest : public ResourcesTest {
 protected:
  // (pixels, bits per pixel) of every image of a group icon; checks that each image loads.
  std::set<std::pair<int, int>> Images(const wchar_t* name) {
    // Being a set, it holds images of the same size and depth once.
    std::set<std::pair<int, int>> images;
    const std::string group = ResourceBytes(module_, name, RT_GROUP_ICON);
    if (group.size() < sizeof(GroupIconHeader)) {
      ADD_FAILURE() << "no group icon " << Utf8(name);
      return images;
    }
    GroupIconHeader header;
    // Copied because the bytes of a string need not be aligned for the struct.
    std::memcpy(&header, group.data(), sizeof header);
    // Type 1 means icon; cursors use 2. The size check keeps the loop inside the data: 7 images
    // need 6 + 7 * 14 = 104 bytes.
    if (header.type != 1 || group.size() < sizeof header + header.count * sizeof(GroupIconEntry)) {
      ADD_FAILURE() << "bad group icon " << Utf8(name);
      return images;
    }
    for (WORD i = 0; i < header.count; ++i) {
      GroupIconEntry entry;
      std::memcpy(&entry, group.data() + sizeof header + i * sizeof entry, sizeof entry);
      const int pixels = entry.width == 0 ? 256 : entry.width;
      std::string image = ResourceBytes(module_, MAKEINTRESOURCEW(entry.id), RT_ICON);
      // The size in the directory has to match the resource itself. A mismatch is recorded, but an
      // image that has bytes is still tried.
      EXPECT_EQ(image.size(), entry.bytesInRes) << "image " << entry.id;
      if (image.empty()) continue;
      // TRUE asks for an icon rather than a cursor, and 0x00030000 is the format version Windows
      // expects. The wanted size is the image's own, so nothing is scaled.
      HICON icon = CreateIconFromResourceEx(reinterpret_cast<PBYTE>(image.data()),
                                            static_cast<DWORD>(image.size()), TRUE, 0x00030000,
                                            pixels, pixels, LR_DEFAULTCOLOR);
      EXPECT_NE(icon, nullptr) << "image " << entry.id << " (" << pixels << " px) does not load";
      if (icon) DestroyIcon(icon);
      // An image that fails to load is still listed, so the callers do not report it a second time
      // as missing.
      images.emplace(pixels, entry.bitCount);
    }
    return images;
  }
};

TEST_F(ExeIconTest, MainIconHasEverySizeAtEightAndThirtyTwoBits) {
  const auto images = Images(L"MAINICON");
  // Images beyond these are allowed. The 256 pixel size is wanted at 32 bits only.
  const std::pair<int, int> wanted[] = {{16, 8},  {32, 8},  {48, 8},  {16, 32},
                                        {32, 32}, {48, 32}, {256, 32}};
  for (const auto& image : wanted) {
    EXPECT_TRUE(images.count(image)) << image.first << " px at " << image.second << " bits missing";
  }
}

TEST_F(ExeIconTest, TrayIconIsSixteenPixelsTrueColour) {
  const auto images = Images(L"TRAYICON");
  // Fatal, because the lines below dereference begin(), which an empty set does not allow.
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images.begin()->first, 16);
  EXPECT_GE(images.begin()->second, 24);
}

}  // namespace
