/*
 * Puts up the program's modal message boxes and folder chooser with Qt, and gives the windows one
 * place where a command's exceptions turn into an error box. RunHandler calls the command, picks a
 * text by the exception's type and passes it to the given Dialogs. Boxes block in exec() until
 * answered, and their object names let a box be told from the others.
 */
#include "ui_qt/dialogs_qt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <exception>
#include <string>

#include "core/error.h"
#include "core/texts.h"

namespace hx::ui_qt {

QString T(const wchar_t* text) {
  // The text itself, as UTF-8, is the lookup key in the context "hx", so rewording a text in the
  // program also changes the key its translation is found by.
  const QByteArray source = QString::fromWCharArray(text).toUtf8();
  return QCoreApplication::translate("hx", source.constData());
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

bool QtDialogs::AskYesNoDefaultNo(QWidget* owner, const QString& text, const QString& caption) {
  QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
  box.setObjectName(QStringLiteral("QuestionBox"));
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<QString> QtDialogs::ChooseFolder(QWidget* owner, const QString& title) {
  const QString folder = QFileDialog::getExistingDirectory(owner, title, QString(), QFileDialog::ShowDirsOnly);
  // Qt reports a cancelled chooser as an empty string.
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

void RunHandler(Dialogs& dialogs, QWidget* owner, const std::function<void()>& command) noexcept {
  // Nothing a handler raises may reach Qt's event loop: it is shown, and the program goes on.
  try {
    // The inner try covers the command, the outer one the error display. As the function is
    // noexcept, an exception from dialogs.Error or from building its text would otherwise end the
    // process.
    try {
      command();
    } catch (const AppError& error) {
      dialogs.Error(owner, QString::fromStdWString(ErrorDisplayText(error.Text())));
    } catch (const std::exception& error) {
      // what() is read in the system's local 8-bit encoding.
      dialogs.Error(owner, QString::fromStdWString(ErrorDisplayText(QString::fromLocal8Bit(error.what()).toStdWString())));
    } catch (...) {
      dialogs.Error(owner, QString::fromStdWString(ErrorDisplayText(text::kUnknownError)));
    }
  } catch (...) {
    // The error display itself failed (out of memory): nothing more can be shown.
  }
}

}  // namespace hx::ui_qt
