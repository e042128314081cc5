#pragma once
// The program's message boxes: five kinds, each titled from the language
// file; questions and confirmations answer yes (1) or no (2).
#include <QString>

class QWidget;

namespace pictorix::ui {

enum class MessageKind { kError = 0, kConfirm = 1, kInformation = 2, kWarning = 3, kQuestion = 4 };

inline constexpr int kAnswerYes = 1;
inline constexpr int kAnswerNo = 2;

// Shows the box modally; 1 for OK or yes, 2 otherwise. Every box is named
// "MessageBox" so that it can be found while it is open.
int ShowMessage(QWidget* parent, MessageKind kind, const QString& text);

}  // namespace pictorix::ui
