/*
 * Shows one of three things in the preview area: a text or a picture in a label inside a scroll
 * area, or an audio or video file in a player widget made on first use. Each Show call resets what
 * the others leave behind: picture_, the label's content and alignment, and, through ShowPlayer,
 * whether the scroll area or the player is visible. Render turns picture_ into the label's pixmap,
 * shrinking it to the viewport while the fit box is ticked. Toggling that box and resizing the
 * pane both call Render again.
 */
#include "ui/PreviewPane.h"

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pictorix::ui {

PreviewPane::PreviewPane(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("PreviewScroll"));
  scroll_->setWidgetResizable(true);
  scroll_->setAlignment(Qt::AlignCenter);
  label_ = new QLabel(scroll_);
  label_->setObjectName(QStringLiteral("PreviewEdit"));
  label_->setAlignment(Qt::AlignCenter);
  label_->setWordWrap(true);
  label_->setTextFormat(Qt::PlainText);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  scroll_->setWidget(label_);
  layout->addWidget(scroll_, 1);
  fit_ = new QCheckBox(this);
  fit_->setObjectName(QStringLiteral("FitBtn"));
  fit_->setChecked(false);
  layout->addWidget(fit_);
  // Redraws the current picture at once; with no picture Render returns without touching the
  // label.
  connect(fit_, &QCheckBox::toggled, this, [this] { Render(); });
}

void PreviewPane::ShowText(const QString& text) {
  ShowPlayer(false);
  picture_ = QImage();
  label_->setPixmap(QPixmap());
  label_->setWordWrap(true);
  // Text is laid out from the top-left, while ShowPicture centres pictures, and a new text starts
  // scrolled to the top.
  label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label_->setText(text);
  scroll_->verticalScrollBar()->setValue(0);
}

void PreviewPane::ShowPicture(const QImage& picture) {
  ShowPlayer(false);
  picture_ = picture;
  label_->setWordWrap(false);
  label_->setAlignment(Qt::AlignCenter);
  Render();
}

void PreviewPane::ShowMedia(const QString& path, const QString& name, const QString& caption) {
  picture_ = QImage();
  label_->clear();
  // The player is made only for the first media file and reused after that; it gets the texts
  // stored so far, and later SetMediaTexts calls reach it too.
  if (media_ == nullptr) {
    media_ = new MediaPlayerPane(this);
    media_->setObjectName(QStringLiteral("MediaPlayer"));
    media_->SetTexts(mediaTexts_);
    // Added below the scroll area and fit box with stretch 1; ShowPlayer hides those two while the
    // player is shown.
    static_cast<QVBoxLayout*>(layout())->addWidget(media_, 1);
  }
  ShowPlayer(true);
  media_->Play(path, name, caption);
}

void PreviewPane::Clear() {
  ShowPlayer(false);
  picture_ = QImage();
  label_->clear();
}

void PreviewPane::ShowPlayer(bool player) {
  if (media_ != nullptr) {
    // Hiding the player also stops it, so showing a text or picture, or calling Clear, ends any
    // playback.
    if (!player) media_->Stop();
    media_->setVisible(player);
  }
  scroll_->setVisible(!player);
  fit_->setVisible(!player);
}

void PreviewPane::SetMediaTexts(const MediaTexts& texts) {
  mediaTexts_ = texts;
  if (media_ != nullptr) media_->SetTexts(texts);
}

void PreviewPane::SetFitText(const QString& text) { fit_->setText(text); }

void PreviewPane::SetFitToPane(bool fit) { fit_->setChecked(fit); }

bool PreviewPane::FitToPane() const { return fit_->isChecked(); }

void PreviewPane::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only a fitted picture depends on the pane's size; at natural size the scroll area handles a
  // resize.
  if (fit_->isChecked() && !picture_.isNull()) Render();
}

void PreviewPane::Render() {
  if (picture_.isNull()) return;
  QPixmap pixmap = QPixmap::fromImage(picture_);
  // The room is the viewport less 2 pixels each way. A 402x302 viewport gives 400x300, so a
  // 1600x900 picture becomes 400x225, with the width as the tighter bound. A viewport too small
  // for a valid size leaves the picture unscaled.
  const QSize room = scroll_->viewport()->size() - QSize(2, 2);
  // Shrinking only: a small picture keeps its size.
  if (fit_->isChecked() && room.isValid() &&
      (pixmap.width() > room.width() || pixmap.height() > room.height())) {
    pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  label_->setPixmap(pixmap);
}

QString BytesAsText(const unsigned char* bytes, size_t count) {
  QString text;
  text.reserve(static_cast<qsizetype>(count));
  for (size_t i = 0; i < count; ++i) {
    // Indices 1023, 2047 and so on get a line break instead of their byte, so each line holds 1023
    // bytes.
    if (i % 1024 == 1023) {
      text.append(u'\n');
    } else {
      text.append(bytes[i] == 0 ? QChar(u'.') : QChar(static_cast<char16_t>(bytes[i])));
    }
  }
  return text;
}

}  // namespace pictorix::ui
