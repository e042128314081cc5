/*
 * Builds one modal QMessageBox per call, picks its title and icon by kind, and maps the button
 * pressed to kAnswerYes or kAnswerNo.
 */
#include "ui/MessageBox.h"

#include <QMessageBox>
#include <QPushButton>

#include "app/jobs/LanguageKeys.h"
#include "ui/LanguageText.h"

namespace pictorix::ui {

int ShowMessage(QWidget* parent, MessageKind kind, const QString& text) {
  namespace keys = language_keys;
  QMessageBox box(parent);
  box.setObjectName(QStringLiteral("MessageBox"));
  box.setText(text);
  // Plain text, so any markup in a message is shown as written.
  box.setTextFormat(Qt::PlainText);
  const bool asks = kind == MessageKind::kConfirm || kind == MessageKind::kQuestion;
  switch (kind) {
    case MessageKind::kConfirm:
      box.setWindowTitle(Message(keys::kMsgTitleConfirm));
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageKind::kInformation:
      box.setWindowTitle(Message(keys::kMsgTitleInformation));
      box.setIcon(QMessageBox::Information);
      break;
    case MessageKind::kWarning:
      box.setWindowTitle(Message(keys::kMsgTitleWarning));
      box.setIcon(QMessageBox::Warning);
      break;
    case MessageKind::kQuestion:
      box.setWindowTitle(Message(keys::kMsgTitleQuestion));
      box.setIcon(QMessageBox::Question);
      break;
    case MessageKind::kError:
    // Any value outside the named kinds is shown as an error.
    default:
      box.setWindowTitle(Message(keys::kMsgTitleError));
      box.setIcon(QMessageBox::Critical);
      break;
  }
  if (asks) {
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // No is the default, so pressing Enter in a question or confirmation declines.
    box.setDefaultButton(QMessageBox::No);
  } else {
    box.setStandardButtons(QMessageBox::Ok);
  }
  const int answer = box.exec();
  if (asks) return answer == QMessageBox::Yes ? kAnswerYes : kAnswerNo;
  // Only the Ok result counts as yes, and any other result gives kAnswerNo.
  return answer == QMessageBox::Ok ? kAnswerYes : kAnswerNo;
}

}  // namespace pictorix::ui
