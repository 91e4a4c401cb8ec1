#include "core/wording.h"

#include "core/error.h"
#include "core/monitor.h"
#include "core/power_action.h"
#include "core/texts.h"

namespace hx {

std::wstring NoticeText(const Notice& notice) {
  switch (notice.kind) {
    case Notice::Kind::FirstUse: return text::kFirstUse;
    case Notice::Kind::NoTasks: return text::kNoTasks;
    case Notice::Kind::NothingTicked: return text::kNothingTicked;
    case Notice::Kind::MissingAtStart: return MissingAtStartText(notice.names);
    case Notice::Kind::ActionFallsBack: return FillText(TextsFor(notice.action).fallback, {ReasonText(notice.reason)});
    case Notice::Kind::ActionFailed: return TextsFor(notice.action).failed;
  }
  return {};
}

std::wstring ErrorText(const ErrorNotice& error) {
  switch (error.kind) {
    case ErrorNotice::Kind::NotAnInteger: return ErrorDisplayText(NotAnIntegerText(error.value));
    case ErrorNotice::Kind::UnableToWrite: return ErrorDisplayText(text::kUnableToWrite + error.value);
  }
  return {};
}

QuestionWords QuestionText(Question question) noexcept {
  switch (question) {
    case Question::ExitWhileWatching: return {text::kExitQuestion, text::kExitQuestionCaption};
    case Question::ExitWithoutSaving: return {text::kExitWithoutSaving, text::kExitQuestionCaption};
  }
  return {text::kExitQuestion, text::kExitQuestionCaption};
}

}  // namespace hx
