#pragma once
// The preview window: one found file at a time, loaded by its engine in the
// preview progress window and shown at its natural size (or shrunk to fit);
// "PrevBtn" and "NextBtn" step to the previous or next photo of the list it
// was opened from, "RecoveryBtn" recovers the file shown on its own.
#include <QDialog>
#include <functional>
#include <vector>

#include "ui/FoundSelection.h"
#include "ui_PreviewWnd.h"

namespace pictorix::app {

class PreviewWindow : public QDialog {
  Q_OBJECT

 public:
  using RecoverOne = std::function<void(const ui::FoundEntry&)>;

  // `files`: the files of the list, `shown` the position of the one to show first.
  PreviewWindow(std::vector<ui::FoundEntry> files, int shown, RecoverOne recover, QWidget* parent);
  // Shows the window modally, loading the first file once it is up.
  void Run();
  int ShownPosition() const { return shown_; }

 private:
  void ShowFile(int position);
  void Step(int direction);
  // The next photo from `position` in `direction` (-1, +1); -1 when none.
  int NextPhoto(int position, int direction) const;
  void UpdateButtons();

  Ui::PreviewWnd ui_;
  std::vector<ui::FoundEntry> files_;
  int shown_;
  RecoverOne recover_;
  bool loading_ = false;
};

}  // namespace pictorix::app
