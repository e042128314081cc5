#pragma once
// Plays a found audio or video file inside the preview pane (Qt Multimedia,
// GStreamer on Linux): the picture of a video, play/pause, a position slider
// with the time, and "Open with" the desktop's default application. A file
// the back end rejects, or one that has not started playing within a few
// seconds, shows the "cannot be played" text instead of a player that
// waits for ever.
#include <QString>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QTimer;
class QVideoWidget;

namespace pictorix::ui {

struct MediaTexts {
  QString play;
  QString pause;
  QString openWith;
  QString cannotPlay;  // shown when the file cannot be played
};

class MediaPlayerPane : public QWidget {
  Q_OBJECT

 public:
  explicit MediaPlayerPane(QWidget* parent = nullptr);
  ~MediaPlayerPane() override;

  void SetTexts(const MediaTexts& texts);
  // Plays `path` (the preview file); `name` is the found file's name, shown
  // above the player and giving "Open with" the file's type by its extension.
  void Play(const QString& path, const QString& name, const QString& caption);
  // Stops and lets go of the file, so it can be replaced or removed.
  void Stop();
  bool Failed() const { return failed_; }
  QMediaPlayer* Player() const { return player_; }

 signals:
  // The file cannot be played (the back end's error, or no start in time).
  void playFailed();

 private:
  void Fail();
  void TogglePlaying();
  void OpenWithDesktop();
  void UpdateTime();
  void UpdatePlayButton();

  QMediaPlayer* player_;
  QAudioOutput* audio_;
  QVideoWidget* video_;
  QLabel* caption_;
  QLabel* message_;
  QPushButton* play_;
  QSlider* slider_;
  QLabel* time_;
  QPushButton* openWith_;
  QTimer* startWatch_;
  MediaTexts texts_;
  QString path_;
  QString name_;
  bool failed_ = false;
  bool sliderHeld_ = false;
};

// "m:ss", or "h:mm:ss" from one hour on.
QString FormatPlayTime(qint64 milliseconds);

}  // namespace pictorix::ui
