#pragma once
// The preview pane of the result page: a picture at its natural size in a
// scrollable view, or shrunk to the pane's size while "FitBtn" is ticked;
// or a text (a message, or a file's first bytes). The label that shows
// either is named "PreviewEdit".
#include <QImage>
#include <QWidget>

class QCheckBox;
class QLabel;
class QScrollArea;

namespace pictorix::ui {

class PreviewPane : public QWidget {
  Q_OBJECT

 public:
  explicit PreviewPane(QWidget* parent = nullptr);

  void ShowText(const QString& text);
  void ShowPicture(const QImage& picture);
  void Clear();
  void SetFitText(const QString& text);
  void SetFitToPane(bool fit);
  bool FitToPane() const;
  // The picture shown (null when the pane shows a text).
  const QImage& Picture() const { return picture_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Render();

  QScrollArea* scroll_;
  QLabel* label_;
  QCheckBox* fit_;
  QImage picture_;
};

// A file's first bytes as text: each byte one character (Latin-1), zero
// bytes as ".", and a line break in place of every 1024th character.
QString BytesAsText(const unsigned char* bytes, size_t count);

}  // namespace pictorix::ui
