// Audio and video play in the preview pane: an MP3 and an MP4 carved from a
// raw image start playing and their position advances, pause holds it;
// clips of every audio and video format a scan finds play; a file the
// media back end cannot decode shows "cannot be played" instead of waiting.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/MainWindow.h"
#include "app/PreviewDisplay.h"
#include "app/jobs/LanguageKeys.h"
#include "engine/FileCategory.h"
#include "support/AppTestSupport.h"
#include "ui/LanguageText.h"
#include "ui/PreviewPane.h"

using namespace pictorix;
using namespace pictorix::apptest;

namespace {

constexpr int kScanTimeoutMs = 300000;
constexpr qint64 kSectorSize = 512;
// Where the media files lie in the raw image, in sectors, between stale bytes.
constexpr qint64 kMp3Sector = 5000;
constexpr qint64 kMp4Sector = 300;
constexpr qint64 kImageBytes = 8 * 1024 * 1024;

QString PlayerFixture(const QString& name) { return QStringLiteral(PICTORIX_FIXTURE_DIR "/player/") + name; }

int RowEndingWith(app::MainWindow& window, const QString& suffix) {
  ui::FoundFileModel& model = window.FileListModel();
  for (int row = 0; row < model.rowCount(); ++row) {
    const QString name = QString::fromStdString(RecordName(model.EntryAtRow(row).record));
    if (name.endsWith(suffix, Qt::CaseInsensitive)) return row;
  }
  return -1;
}

// Selects the "TypeTree" nodes in turn until "FileList" lists a file whose
// name ends with `suffix`; its row, -1 when none.
int ListRowEndingWith(app::MainWindow& window, const QString& suffix) {
  auto* tree = window.findChild<QTreeWidget*>(QStringLiteral("TypeTree"));
  for (QTreeWidgetItemIterator node(tree); *node != nullptr; ++node) {
    tree->setCurrentItem(*node);
    int row = -1;
    if (WaitUntil([&] { return (row = RowEndingWith(window, suffix)) >= 0; }, 2000)) return row;
  }
  return -1;
}

// The player reaches the playing state and its position passes `past` ms.
bool PlaysOn(QMediaPlayer* player, qint64 past) {
  return WaitUntil(
      [&] { return player->playbackState() == QMediaPlayer::PlayingState && player->position() > past; }, 30000);
}

}  // namespace

class MediaPreviewTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir root_;

  // A raw image of stale bytes with the fixture MP3 and MP4 laid into it.
  QString MakeRawImage() {
    const QString path = root_.path() + QStringLiteral("/media-card.img");
    QByteArray bytes(kImageBytes, '\0');
    QRandomGenerator noise(17);
    noise.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    for (const auto& [name, sector] : {std::pair{"clip.mp3", kMp3Sector}, std::pair{"clip.mp4", kMp4Sector}}) {
      QFile file(PlayerFixture(QLatin1String(name)));
      if (!file.open(QIODevice::ReadOnly)) return {};
      const QByteArray media = file.readAll();
      if (sector * kSectorSize + media.size() > bytes.size()) return {};
      bytes.replace(sector * kSectorSize, media.size(), media);
    }
    QFile image(path);
    if (!image.open(QIODevice::WriteOnly) || image.write(bytes) != bytes.size()) return {};
    return path;
  }

  // Selects the row, which loads its preview, and waits for the player.
  static bool PreviewRow(app::MainWindow& window, int row) {
    auto* list = window.findChild<QTableView*>(QStringLiteral("FileList"));
    auto* pane = window.findChild<ui::PreviewPane*>(QStringLiteral("PreviewPane"));
    pane->Clear();
    RunSoon([list, row] { list->setCurrentIndex(list->model()->index(row, 0)); });
    return WaitUntil(
        [&] {
          return QApplication::activeModalWidget() == nullptr && pane->MediaPlayer() != nullptr &&
                 pane->MediaPlayer()->isVisible();
        },
        60000);
  }

 private slots:
  void initTestCase() {
    QVERIFY(root_.isValid());
    UsePrivateFolders(root_.path());
    LoadTestSkin(*qApp);
  }

  void aCarvedMp3AndMp4PlayInThePane() {
    if (!QFile::exists(PlayerFixture(QStringLiteral("clip.mp4")))) {
      QSKIP("the player fixtures were not built (tests/fixtures/make-player-media.sh)");
    }
    const QString image = MakeRawImage();
    QVERIFY(!image.isEmpty());
    app::MainWindow window;
    window.resize(900, 560);
    window.show();
    QVERIFY(ScanForTypes(window, image, {.photo = false, .audio = true, .video = true}, {}, kScanTimeoutMs));
    auto* pane = window.findChild<ui::PreviewPane*>(QStringLiteral("PreviewPane"));
    for (const char* suffix : {".mp3", ".mp4"}) {
      const int row = ListRowEndingWith(window, QLatin1String(suffix));
      QVERIFY2(row >= 0, suffix);
      QVERIFY2(PreviewRow(window, row), suffix);
      ui::MediaPlayerPane* player = pane->MediaPlayer();
      QVERIFY2(PlaysOn(player->Player(), 0), suffix);
      const qint64 first = player->Player()->position();
      QVERIFY2(PlaysOn(player->Player(), first + 300), suffix);
      QVERIFY(!player->Failed());
      // Pause holds the position, play goes on from it.
      auto* play = player->findChild<QPushButton*>(QStringLiteral("PlayBtn"));
      QCOMPARE(play->text(), ui::Text(language_keys::kMainWnd, "PauseBtn"));
      play->click();
      QVERIFY(WaitUntil([&] { return player->Player()->playbackState() == QMediaPlayer::PausedState; }, 5000));
      QCOMPARE(play->text(), ui::Text(language_keys::kMainWnd, "PlayBtn"));
      const qint64 paused = player->Player()->position();
      play->click();
      QVERIFY2(PlaysOn(player->Player(), paused + 200), suffix);
      QVERIFY(player->findChild<QLabel*>(QStringLiteral("MediaTime"))->text().contains(u'/'));
    }
    // Another preview lets go of the file.
    pane->Clear();
    QCOMPARE(pane->MediaPlayer()->Player()->source(), QUrl());
  }

  void everyFoundAudioAndVideoFormatPlays() {
    const char* const clips[] = {"clip.mp3", "clip.mp4", "clip.mkv", "clip.webm", "clip.ts",
                                 "clip.wav", "clip.flac", "clip.ogg", "clip.opus"};
    ui::PreviewPane pane;
    pane.SetMediaTexts(app::PlayerTexts());
    pane.resize(400, 300);
    pane.show();
    for (const char* clip : clips) {
      const QString path = PlayerFixture(QLatin1String(clip));
      if (!QFile::exists(path)) QSKIP("the player fixtures were not built (tests/fixtures/make-player-media.sh)");
      pane.ShowMedia(path, QLatin1String(clip), QLatin1String(clip));
      QVERIFY2(PlaysOn(pane.MediaPlayer()->Player(), 200), clip);
      QVERIFY2(!pane.MediaPlayer()->Failed(), clip);
    }
  }

  void anUndecodableFileShowsThatItCannotBePlayed() {
    const QString path = root_.path() + QStringLiteral("/noise.avi");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray noise(64 * 1024, '\0');
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    file.write(noise);
    file.close();

    ui::PreviewPane pane;
    pane.SetMediaTexts(app::PlayerTexts());
    pane.resize(400, 300);
    pane.show();
    FoundFileRecord record{};
    app::PreviewData data;
    data.isMedia = true;
    data.filePath = path.toStdString();
    app::ShowPreviewData(pane, record, data);
    QVERIFY(WaitUntil([&] { return pane.MediaPlayer()->Failed(); }, 30000));
    auto* message = pane.MediaPlayer()->findChild<QLabel*>(QStringLiteral("MediaMessage"));
    QVERIFY(message->isVisible());
    QCOMPARE(message->text(), ui::Message(language_keys::kMsgPlayerFailed));
    QVERIFY(!pane.MediaPlayer()->findChild<QPushButton*>(QStringLiteral("PlayBtn"))->isEnabled());
    QVERIFY(pane.MediaPlayer()->findChild<QPushButton*>(QStringLiteral("OpenWithBtn"))->isEnabled());
  }

  void playTimesReadAsMinutesAndSeconds() {
    QCOMPARE(ui::FormatPlayTime(0), QStringLiteral("0:00"));
    QCOMPARE(ui::FormatPlayTime(65'400), QStringLiteral("1:05"));
    QCOMPARE(ui::FormatPlayTime(3'725'000), QStringLiteral("1:02:05"));
    QCOMPARE(ui::FormatPlayTime(-5), QStringLiteral("0:00"));
  }
};

// Leaks of the sound server client and GStreamer's plugins, made once when
// the media back end starts, are not this program's. They are told apart by
// their whole call stacks, which the fast unwinder cuts short in libraries
// built without frame pointers.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libpulse.so\nleak:libgstvulkan\nleak:libglib-2.0.so\nleak:libgstreamer-1.0.so\n";
}
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

int main(int argc, char** argv) {
  // A machine without a sound device (a build server, the offscreen
  // platform) plays into GStreamer's fake audio sink.
  qputenv("GST_PLUGIN_FEATURE_RANK", "fakeaudiosink:MAX");
  QApplication application(argc, argv);
  MediaPreviewTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "MediaPreviewTest.moc"
