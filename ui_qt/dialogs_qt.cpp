#include "ui_qt/dialogs_qt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "core/error.h"
#include "core/power_action.h"
#include "core/texts.h"

namespace hx::ui_qt {

QString T(const wchar_t* text) {
  const QByteArray source = QString::fromWCharArray(text).toUtf8();
  return QCoreApplication::translate("hx", source.constData());
}

namespace {

// Parts longest first, so that a part is never taken for the start of a longer one.
std::vector<const wchar_t*> LongestFirst(std::vector<const wchar_t*> parts) {
  std::stable_sort(parts.begin(), parts.end(), [](const wchar_t* a, const wchar_t* b) {
    return std::wstring_view(a).size() > std::wstring_view(b).size();
  });
  return parts;
}

QString TranslatedParts(std::wstring_view text, const std::vector<const wchar_t*>& parts) {
  QString out;
  std::size_t i = 0;
  while (i < text.size()) {
    bool matched = false;
    for (const wchar_t* part : parts) {
      const std::wstring_view p(part);
      if (text.substr(i).starts_with(p)) {
        out += T(part);
        i += p.size();
        matched = true;
        break;
      }
    }
    if (!matched) out += QString::fromWCharArray(&text[i++], 1);
  }
  return out;
}

}  // namespace

QString TranslatedComposite(std::wstring_view text) {
  static const std::vector<const wchar_t*> kParts = [] {
    std::vector<const wchar_t*> parts = {text::kCompletedBalloonBefore, text::kSharingStatusBefore,
                                         text::kMissingAtStartBefore, text::kMissingAtStartAfter};
    for (const PowerAction action : kPowerActions) parts.push_back(TextsFor(action).sharingAfter);
    return LongestFirst(std::move(parts));
  }();
  return TranslatedParts(text, kParts);
}

QString TranslatedChoiceText(std::wstring_view text) {
  static const std::vector<const wchar_t*> kParts = [] {
    std::vector<const wchar_t*> parts = {text::kUnavailableAfterName, text::kNoSleepState,  text::kHibernationOff,
                                         text::kActionNotAllowed,     text::kFallbackBefore, text::kFallbackReasonOpen,
                                         text::kFallbackAfter};
    for (const PowerAction action : kPowerActions) parts.push_back(TextsFor(action).name);
    return LongestFirst(std::move(parts));
  }();
  return TranslatedParts(text, kParts);
}

void QtDialogs::Information(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, T(text::kAppTitle), text, QMessageBox::Ok, owner);
  box.setObjectName(QStringLiteral("InformationBox"));
  box.exec();
}

void QtDialogs::Error(QWidget* owner, const QString& text) {
  QMessageBox box(QMessageBox::Critical, T(text::kAppTitle), text, QMessageBox::Ok, owner);
  box.setObjectName(QStringLiteral("ErrorBox"));
  box.exec();
}

bool QtDialogs::AskYesNo(QWidget* owner, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
  box.setObjectName(QStringLiteral("QuestionBox"));
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::ChooseFolder(QWidget* owner, const QString& title) {
  const QString folder = QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

void RunHandler(Dialogs& dialogs, QWidget* owner, const std::function<void()>& command) {
  try {
    command();
  } catch (const AppError& error) {
    dialogs.Error(owner, QString::fromStdWString(ErrorDisplayText(error.Text())));
  } catch (const std::exception& error) {
    dialogs.Error(owner, QString::fromStdWString(ErrorDisplayText(QString::fromLocal8Bit(error.what()).toStdWString())));
  }
}

bool AnyModalOpen() { return QApplication::activeModalWidget() != nullptr; }

void RunTick(Dialogs& dialogs, QWidget* owner, const std::function<void()>& tick) {
  if (AnyModalOpen()) return;  // no tick behind an open box
  RunHandler(dialogs, owner, tick);
}

}  // namespace hx::ui_qt
