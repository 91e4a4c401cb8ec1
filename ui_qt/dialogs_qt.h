// The boxes the Qt windows show (information, error, yes/no, folder chooser), behind an interface
// so that window tests answer them, and the program's texts in the user's language.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace hx::ui_qt {

// The text in the user's language: the program's own (Chinese) text unless a translation is loaded.
QString T(const wchar_t* text);
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // A modal box with one OK button, captioned with the application title.
  virtual void Information(QWidget* owner, const QString& text) = 0;
  // The default error display: the error icon, the text, the application title.
  virtual void Error(QWidget* owner, const QString& text) = 0;
  // Yes/No, no icon; true for Yes.
  virtual bool AskYesNo(QWidget* owner, const QString& text, const QString& caption) = 0;
  // The same with No as the default button (Enter answers No).
  virtual bool AskYesNoDefaultNo(QWidget* owner, const QString& text, const QString& caption) {
    return AskYesNo(owner, text, caption);
  }
  // The chosen folder without a final "/" (except "/" itself), or nullopt when cancelled.
  virtual std::optional<QString> ChooseFolder(QWidget* owner, const QString& title) = 0;
};

class QtDialogs final : public Dialogs {
 public:
  void Information(QWidget* owner, const QString& text) override;
  void Error(QWidget* owner, const QString& text) override;
  bool AskYesNo(QWidget* owner, const QString& text, const QString& caption) override;
  bool AskYesNoDefaultNo(QWidget* owner, const QString& text, const QString& caption) override;
  std::optional<QString> ChooseFolder(QWidget* owner, const QString& title) override;
};

// Runs a command; whatever it raises ends it and goes to the error display, never to Qt's event loop.
void RunHandler(Dialogs& dialogs, QWidget* owner, const std::function<void()>& command) noexcept;

}  // namespace hx::ui_qt
