// Which downloads --task picks out of the listing.
#include "watch/task_choice.h"

#include <gtest/gtest.h>

namespace hx::watch {
namespace {

TaskList Listing() {
  // 001 and 003 are two downloads of the same name (a second copy from another source); 004's
  // .part.met could not be read.
  const std::vector<std::pair<std::wstring, std::wstring>> rows = {
      {L"001.part", L"Movie.avi"}, {L"002.part", L"Song.mp3"}, {L"003.part", L"Movie.avi"}, {L"004.part", L""}};
  std::vector<TaskRow> list;
  for (const auto& [file, name] : rows) {
    TaskRow row;
    row.Caption = file;
    row.FullPath = L"/srv/Temp/" + file;
    row.Details.Name = name;
    list.push_back(std::move(row));
  }
  TaskList tasks;
  tasks.Replace(std::move(list));
  return tasks;
}

TEST(ChooseTasks, EveryRowANameAnswersTo) {
  const struct {
    std::vector<std::wstring> names;
    std::vector<std::size_t> rows;
    std::optional<std::wstring> missing;
  } cases[] = {
      {{}, {0, 1, 2, 3}, std::nullopt},
      {{L"Movie.avi"}, {0, 2}, std::nullopt},  // one name, two downloads: both are waited for
      {{L"Song.mp3", L"001.part"}, {0, 1}, std::nullopt},
      {{L"001.part", L"Movie.avi"}, {0, 2}, std::nullopt},  // named twice, listed once
      {{L"004.part"}, {3}, std::nullopt},
      {{L"Song.mp3", L"Film.mkv"}, {}, L"Film.mkv"},
      {{L""}, {}, L""},  // an empty name is not the empty name of a row that has none
      {{L"movie.avi"}, {}, L"movie.avi"},
  };
  const TaskList tasks = Listing();
  for (const auto& c : cases) {
    const TaskChoice choice = ChooseTasks(tasks, c.names);
    EXPECT_EQ(choice.rows, c.rows) << testing::PrintToString(c.names);
    EXPECT_EQ(choice.missing, c.missing) << testing::PrintToString(c.names);
  }
}

}  // namespace
}  // namespace hx::watch
