// The handle owners of platform/owners_win.h: each gives its handle back exactly once and the right
// way, and leaves alone what it does not own.
#include <windows.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "platform/owners_win.h"

using namespace hx::win;

namespace {

// The raw handle values are kept next to the owners, so the system itself can be asked about each
// object once its owner is gone.
TEST(Owners, GdiObjectsAndMenusAreFreedWhenTheOwnerGoes) {
  HFONT font = ::CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma");
  HMENU menu = ::CreatePopupMenu();
  HDC memoryDc = ::CreateCompatibleDC(nullptr);
  ASSERT_NE(font, nullptr);
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(memoryDc, nullptr);
  {
    UniqueFont ownedFont(font);
    UniqueMenu ownedMenu(menu);
    UniqueMemoryDc ownedDc(memoryDc);
    // These checks inside the scope give the zeros further down their meaning: the handles were
    // live here, so only the end of the scope can have freed them.
    EXPECT_EQ(::GetObjectType(font), static_cast<DWORD>(OBJ_FONT));
    EXPECT_TRUE(::IsMenu(menu));
    EXPECT_EQ(::GetObjectType(memoryDc), static_cast<DWORD>(OBJ_MEMDC));
  }
  EXPECT_EQ(::GetObjectType(font), 0u) << "font still alive";
  EXPECT_FALSE(::IsMenu(menu)) << "menu still alive";
  EXPECT_EQ(::GetObjectType(memoryDc), 0u) << "memory DC still alive";
}

// Both rows end in the same UniqueIcon type. Whether the icon is destroyed is settled by the
// function that made the owner, OwnedIcon or SharedIcon.
TEST(Owners, AnOwnedIconIsDestroyedASharedOneIsNot) {
  const struct {
    const char* kind;
    bool owned;
  } cases[] = {{"owned", true}, {"shared", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // A 32 by 32 mask at one bit a pixel takes 4 bytes a row, so 32 rows need 128 bytes.
    const BYTE andMask[32 * 4] = {};
    const BYTE xorMask[32 * 4] = {};
    HICON icon = ::CreateIcon(::GetModuleHandleW(nullptr), 32, 32, 1, 1, andMask, xorMask);
    ASSERT_NE(icon, nullptr);
    { const UniqueIcon owner = c.owned ? OwnedIcon(icon) : SharedIcon(icon); }
    ICONINFO info{};
    // GetIconInfo fails on a destroyed icon. When it succeeds it hands out two new bitmaps, which
    // the caller must delete along with the icon that is still alive.
    const bool alive = ::GetIconInfo(icon, &info) != FALSE;
    if (alive) {
      ::DeleteObject(info.hbmMask);
      ::DeleteObject(info.hbmColor);
      ::DestroyIcon(icon);
    }
    EXPECT_EQ(alive, !c.owned);
  }
}

TEST(Owners, KernelHandlesAreClosed) {
  HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  { const UniqueHandle owner(event); }
  DWORD flags = 0;
  // The query follows directly on the close because Windows may give the same handle value to the
  // next object that is opened.
  EXPECT_FALSE(::GetHandleInformation(event, &flags)) << "event still open";
}

// What CreateFileW and FindFirstFileW return on failure gives an empty owner, which `if` tells and
// which releases nothing; a real handle is released once.
int releases = 0;
// InvalidOrNullDeleter takes the function as a template argument, so the function cannot capture
// anything and the count has to be a global.
BOOL WINAPI CountRelease(HANDLE) {
  ++releases;
  return TRUE;
}

TEST(Owners, InvalidHandleValueAndNullAreNoHandle) {
  using Counted = std::unique_ptr<void, InvalidOrNullDeleter<&CountRelease>>;
  // The count is global, so it is set back here for runs that repeat the test in one process.
  releases = 0;
  { const Counted none(nullptr); }
  { const Counted invalid(INVALID_HANDLE_VALUE); }
  // unique_ptr skips its deleter for null only. INVALID_HANDLE_VALUE is -1 and not null, so the
  // deleter itself has to filter it out.
  EXPECT_EQ(releases, 0);
  { const Counted some(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(0x1234))); }
  EXPECT_EQ(releases, 1);

  EXPECT_FALSE(OwnedHandle(INVALID_HANDLE_VALUE));
  EXPECT_FALSE(OwnedFind(INVALID_HANDLE_VALUE));
  WIN32_FIND_DATAW data{};
  EXPECT_FALSE(OwnedFind(::FindFirstFileW(L"Z:\\no such folder\\*.part", &data)));
}

TEST(Owners, FilesAndSearchesAreClosed) {
  wchar_t exe[MAX_PATH] = {};
  ASSERT_GT(::GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
  HANDLE file = nullptr;
  {
    const UniqueHandle owner = OwnedHandle(::CreateFileW(exe, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(owner);
    // get() copies the value without giving up ownership, so the file is still closed at the end
    // of the block.
    file = owner.get();
  }
  DWORD flags = 0;
  EXPECT_FALSE(::GetHandleInformation(file, &flags)) << "file still open";

  WIN32_FIND_DATAW data{};
  const UniqueFind search = OwnedFind(::FindFirstFileW(exe, &data));
  ASSERT_TRUE(search);
  EXPECT_FALSE(::FindNextFileW(search.get(), &data)) << "one file matches its own name";
}

TEST(Owners, SelectionPutsThePreviousObjectBack) {
  // The selection's scope ends before the font and the DC are destroyed, so the font is no longer
  // selected when it is deleted.
  const UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
  ASSERT_TRUE(dc);
  const UniqueFont font(::CreateFontW(-20, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Tahoma"));
  ASSERT_TRUE(font);
  HGDIOBJ before = ::GetCurrentObject(dc.get(), OBJ_FONT);
  {
    const Selection selected = SelectInto(dc.get(), font.get());
    EXPECT_TRUE(selected);
    EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_FONT), font.get());
  }
  EXPECT_EQ(::GetCurrentObject(dc.get(), OBJ_FONT), before);
  EXPECT_FALSE(SelectInto(dc.get(), nullptr)) << "selecting nothing selects nothing";
}

TEST(Owners, WindowDcOfTheScreenIsUsable) {
  const WindowDc screen = GetWindowDc(nullptr);
  ASSERT_TRUE(screen);
  EXPECT_GT(::GetDeviceCaps(screen.get(), LOGPIXELSY), 0);
}

// COM is set up for the owner's lifetime only: afterwards the thread may enter another apartment
// model, which a lingering apartment would refuse (RPC_E_CHANGED_MODE).
TEST(Owners, ComApartmentIsLeftWhenTheOwnerGoes) {
  // The failing start values make the expectations fail if the thread never gets as far as setting
  // them.
  HRESULT inside = E_FAIL;
  HRESULT afterwards = E_FAIL;
  bool usable = false;
  // Apartments belong to a thread. A new thread has none yet, whatever the test runner's own
  // thread has set up.
  std::thread thread([&] {
    {
      const ComApartment apartment;
      inside = apartment.Result();
      usable = apartment.Usable();
    }
    afterwards = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(afterwards)) ::CoUninitialize();
  });
  thread.join();
  EXPECT_EQ(inside, S_OK);
  EXPECT_TRUE(usable);
  EXPECT_EQ(afterwards, S_OK);
}

TEST(Owners, ComApartmentInAnotherModelIsUsableAndUndoesNothing) {
  HRESULT result = S_OK;
  bool usable = false;
  HRESULT stillMultithreaded = E_FAIL;
  std::thread thread([&] {
    if (FAILED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
    {
      const ComApartment apartment;  // single-threaded asked for, multithreaded already there
      result = apartment.Result();
      usable = apartment.Usable();
    }
    // The thread's own apartment is still there: entering it again only adds a reference.
    stillMultithreaded = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A successful CoInitializeEx needs its own CoUninitialize, and S_FALSE counts as success.
    if (SUCCEEDED(stillMultithreaded)) ::CoUninitialize();
    ::CoUninitialize();
  });
  thread.join();
  EXPECT_EQ(result, RPC_E_CHANGED_MODE);
  EXPECT_TRUE(usable);
  // S_FALSE means the thread was already initialised. Had the owner undone an apartment it never
  // entered, this would be S_OK.
  EXPECT_EQ(stillMultithreaded, S_FALSE);
}

}  // namespace
