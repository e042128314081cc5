#pragma once
// The preview pane of the result page: a picture at its natural size in a
// scrollable view, or shrunk to the pane's size while "FitBtn" is ticked;
// or a text (a message, or a file's first bytes). The label that shows
// either is named "PreviewEdit". An audio or video file plays in the
// pane's media player instead.
#include <QImage>
#include <QWidget>

#include "ui/MediaPlayerPane.h"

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
  // Plays a media preview file; `name` is the found file's name.
  void ShowMedia(const QString& path, const QString& name, const QString& caption);
  // Also stops a playing file and lets go of it.
  void Clear();
  void SetFitText(const QString& text);
  void SetMediaTexts(const MediaTexts& texts);
  void SetFitToPane(bool fit);
  bool FitToPane() const;
  // The picture shown (null when the pane shows a text).
  const QImage& Picture() const { return picture_; }
  // The media player, made when the first media file is shown (starting
  // the media back end costs time and memory); null before.
  MediaPlayerPane* MediaPlayer() const { return media_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Render();
  // Shows the media player, or the picture/text view.
  void ShowPlayer(bool player);

  QScrollArea* scroll_;
  QLabel* label_;
  QCheckBox* fit_;
  MediaPlayerPane* media_ = nullptr;
  MediaTexts mediaTexts_;
  QImage picture_;
};

// A file's first bytes as text: each byte one character (Latin-1), zero
// bytes as ".", and a line break in place of every 1024th character.
QString BytesAsText(const unsigned char* bytes, size_t count);

}  // namespace pictorix::ui
