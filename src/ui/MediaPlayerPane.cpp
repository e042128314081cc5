#include "ui/MediaPlayerPane.h"

#include <QAudioOutput>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

namespace pictorix::ui {
namespace {

// A file that has not begun to play by then counts as one that cannot be
// played: a back end without a decoder for it may wait for ever.
constexpr int kStartTimeoutMs = 10000;

// Copies handed to the desktop's player live in a folder of this process,
// removed when the program ends.
QTemporaryDir& OpenWithFolder() {
  static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pictorix-open-XXXXXX"));
  return folder;
}

// The found name's extension when it is plain letters and digits (the
// name itself comes from the disk and is not trusted as a file name).
QString SafeExtension(const QString& name) {
  const QString extension = QFileInfo(name).suffix().toLower();
  if (extension.isEmpty() || extension.size() > 8) return QStringLiteral("bin");
  for (QChar c : extension) {
    if (!(c.isDigit() || (c >= u'a' && c <= u'z'))) return QStringLiteral("bin");
  }
  return extension;
}

}  // namespace

QString FormatPlayTime(qint64 milliseconds) {
  const qint64 seconds = std::max<qint64>(milliseconds, 0) / 1000;
  const qint64 hours = seconds / 3600;
  const QChar zero(u'0');
  if (hours > 0) {
    return QStringLiteral("%1:%2:%3").arg(hours).arg(seconds / 60 % 60, 2, 10, zero).arg(seconds % 60, 2, 10, zero);
  }
  return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
}

MediaPlayerPane::MediaPlayerPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  caption_ = new QLabel(this);
  caption_->setObjectName(QStringLiteral("MediaCaption"));
  caption_->setWordWrap(true);
  caption_->setTextFormat(Qt::PlainText);
  layout->addWidget(caption_);
  video_ = new QVideoWidget(this);
  video_->setObjectName(QStringLiteral("MediaVideo"));
  video_->hide();
  layout->addWidget(video_, 1);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("MediaMessage"));
  message_->setWordWrap(true);
  message_->setTextFormat(Qt::PlainText);
  message_->setAlignment(Qt::AlignCenter);
  message_->hide();
  layout->addWidget(message_, 1);
  layout->addStretch();

  auto* controls = new QHBoxLayout;
  play_ = new QPushButton(this);
  play_->setObjectName(QStringLiteral("PlayBtn"));
  controls->addWidget(play_);
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName(QStringLiteral("MediaSlider"));
  controls->addWidget(slider_, 1);
  time_ = new QLabel(this);
  time_->setObjectName(QStringLiteral("MediaTime"));
  controls->addWidget(time_);
  openWith_ = new QPushButton(this);
  openWith_->setObjectName(QStringLiteral("OpenWithBtn"));
  controls->addWidget(openWith_);
  layout->addLayout(controls);

  player_ = new QMediaPlayer(this);
  audio_ = new QAudioOutput(this);
  player_->setAudioOutput(audio_);
  player_->setVideoOutput(video_);
  startWatch_ = new QTimer(this);
  startWatch_->setSingleShot(true);
  startWatch_->setInterval(kStartTimeoutMs);

  connect(startWatch_, &QTimer::timeout, this, &MediaPlayerPane::Fail);
  connect(player_, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
    if (error != QMediaPlayer::NoError) Fail();
  });
  connect(player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
    if (status == QMediaPlayer::InvalidMedia) Fail();
    if (status == QMediaPlayer::EndOfMedia) startWatch_->stop();
  });
  connect(player_, &QMediaPlayer::positionChanged, this, [this](qint64 position) {
    if (position > 0) startWatch_->stop();
    if (!sliderHeld_) slider_->setValue(static_cast<int>(position));
    UpdateTime();
  });
  connect(player_, &QMediaPlayer::durationChanged, this, [this](qint64 duration) {
    slider_->setRange(0, static_cast<int>(std::min<qint64>(duration, INT32_MAX)));
    UpdateTime();
  });
  connect(player_, &QMediaPlayer::hasVideoChanged, video_, &QWidget::setVisible);
  connect(player_, &QMediaPlayer::playbackStateChanged, this, &MediaPlayerPane::UpdatePlayButton);
  connect(play_, &QPushButton::clicked, this, &MediaPlayerPane::TogglePlaying);
  connect(openWith_, &QPushButton::clicked, this, &MediaPlayerPane::OpenWithDesktop);
  connect(slider_, &QSlider::sliderPressed, this, [this] { sliderHeld_ = true; });
  connect(slider_, &QSlider::sliderReleased, this, [this] {
    sliderHeld_ = false;
    player_->setPosition(slider_->value());
  });
  UpdatePlayButton();
  UpdateTime();
}

MediaPlayerPane::~MediaPlayerPane() { Stop(); }

void MediaPlayerPane::SetTexts(const MediaTexts& texts) {
  texts_ = texts;
  openWith_->setText(texts_.openWith);
  if (failed_) message_->setText(texts_.cannotPlay);
  UpdatePlayButton();
}

void MediaPlayerPane::Play(const QString& path, const QString& name, const QString& caption) {
  Stop();
  path_ = path;
  name_ = name;
  failed_ = false;
  caption_->setText(caption);
  message_->hide();
  play_->setEnabled(true);
  slider_->setEnabled(true);
  openWith_->setEnabled(true);
  player_->setSource(QUrl::fromLocalFile(path));
  startWatch_->start();
  player_->play();
}

void MediaPlayerPane::Stop() {
  startWatch_->stop();
  player_->stop();
  player_->setSource(QUrl());
  video_->hide();
  slider_->setRange(0, 0);
  UpdateTime();
}

void MediaPlayerPane::Fail() {
  if (failed_) return;
  failed_ = true;
  startWatch_->stop();
  player_->stop();
  player_->setSource(QUrl());
  video_->hide();
  message_->setText(texts_.cannotPlay);
  message_->show();
  play_->setEnabled(false);
  slider_->setEnabled(false);
  // The desktop's own player may know the format.
  openWith_->setEnabled(!path_.isEmpty());
  emit playFailed();
}

void MediaPlayerPane::TogglePlaying() {
  if (player_->playbackState() == QMediaPlayer::PlayingState) {
    // Paused by hand once the back end has taken the file: no longer
    // waiting for it to start.
    if (player_->mediaStatus() == QMediaPlayer::LoadedMedia || player_->mediaStatus() == QMediaPlayer::BufferedMedia) {
      startWatch_->stop();
    }
    player_->pause();
  } else {
    player_->play();
  }
}

void MediaPlayerPane::OpenWithDesktop() {
  if (path_.isEmpty() || !OpenWithFolder().isValid()) return;
  // A copy under the found file's extension: the preview file's own name
  // says nothing of its type, and it is replaced by the next preview.
  static int copies = 0;
  const QString copy = OpenWithFolder().filePath(QStringLiteral("preview-%1.%2").arg(++copies).arg(SafeExtension(name_)));
  if (!QFile::copy(path_, copy)) return;
  QDesktopServices::openUrl(QUrl::fromLocalFile(copy));
}

void MediaPlayerPane::UpdateTime() {
  time_->setText(
      QStringLiteral("%1 / %2").arg(FormatPlayTime(player_->position()), FormatPlayTime(player_->duration())));
}

void MediaPlayerPane::UpdatePlayButton() {
  play_->setText(player_->playbackState() == QMediaPlayer::PlayingState ? texts_.pause : texts_.play);
}

}  // namespace pictorix::ui
