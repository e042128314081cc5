/*
 * Builds and drives the main window: a page wizard (home, target, file types, results) in two
 * modes, a disk list read in the background, the file-type boxes, the found-file list and
 * thumbnail grid, and the assist menu. The constructor creates the models, lays out the views,
 * builds options and menu, connects controls and applies texts before the first disk read. Device
 * events restart a single-shot settle timer, and only when it fires are the disks read again.
 * ApplyTexts rebuilds every language-dependent text and is rerun on each language switch.
 */
#include "app/MainWindow.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QUrl>

#include "app/DeviceMonitor.h"
#include "app/FileTypeOptions.h"
#include "app/PreviewDisplay.h"
#include "app/jobs/LanguageCatalogue.h"
#include "app/jobs/LanguageKeys.h"
#include "engine/ScanHistory.h"
#include "platform/Trace.h"
#include "ui/LanguageText.h"
#include "ui/MessageBox.h"
#include "ui/UsageBarDelegate.h"

namespace pictorix::app {
namespace keys = language_keys;
using ui::Message;

namespace {

// Where the help items of the assist menu lead.
// Where the diagnostics switch is kept in the user's config.ini.
constexpr char kDiagnosticsSection[] = "Diagnostics";
constexpr char kTraceKey[] = "Trace";

// Each pair is a menu key of the assist section and the address its action opens.
constexpr const char* kHelpLinks[][2] = {
    {"item_help", "https://pictorix.example.org/help"},
    {"item_faq", "https://pictorix.example.org/faq"},
    {"item_about", "https://pictorix.example.org/about"},
    {"item_support", "https://pictorix.example.org/support"},
};
// The time the system needs to settle after a device came or went.
constexpr int kSettleMs = 5000;

QString MainText(const char* key) { return ui::Text(keys::kMainWnd, key); }

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
  ui_.setupUi(this);
  setObjectName(QStringLiteral("MainWindow"));
  resize(800, 500);
  setMinimumSize(760, 480);
  // The model marks rows in selection_, which the window shares, and asks PathOf for each entry's
  // path.
  fileModel_ = new ui::FoundFileModel(&selection_, this);
  fileModel_->SetPathProvider([this](const ui::FoundEntry& entry) { return PathOf(entry); });
  ui_.FileList->setModel(fileModel_);
  ui_.FileList->verticalHeader()->hide();
  ui_.FileList->verticalHeader()->setDefaultSectionSize(22);
  ui_.FileList->horizontalHeader()->setSectionsClickable(true);
  ui_.FileList->horizontalHeader()->setSortIndicatorShown(true);
  ui_.FileList->horizontalHeader()->setStretchLastSection(true);
  ui_.FileList->setColumnWidth(ui::FoundFileModel::kName, 235);
  // Thumbnails are cached beside the scan logs, under "thumbnails".
  thumbnails_ = new ui::ThumbnailSource(this);
  thumbnails_->SetCacheFolder(QString::fromStdString(ScanHistory::DefaultScanLogFolder()) +
                              QStringLiteral("/thumbnails"));
  // The grid wraps fileModel_, so both views show the same rows; it stays hidden until the
  // thumbnail button is toggled.
  gridModel_ = new ui::ThumbnailGridModel(fileModel_, thumbnails_, this);
  ui_.ThumbGrid->setModel(gridModel_);
  ui_.ThumbGrid->setModelColumn(ui::FoundFileModel::kName);
  ui_.ThumbGrid->setVisible(false);
  ui_.DiskList->setColumnCount(4);
  // Column 3 is drawn by the usage-bar delegate, not as text.
  ui_.DiskList->setItemDelegateForColumn(3, new ui::UsageBarDelegate(ui_.DiskList));
  ui_.DiskList->header()->setStretchLastSection(true);
  ui_.DiskList->setColumnWidth(0, 240);
  ui_.DiskList->setColumnWidth(1, 90);
  ui_.DiskList->setColumnWidth(2, 90);
  ui_.ResultSplitter->setStretchFactor(0, 1);
  ui_.ResultSplitter->setStretchFactor(1, 4);
  ui_.ResultSplitter->setStretchFactor(2, 1);
  ui_.ResultSplitter->setSizes({170, 560, 160});
  ui_.FileList->setColumnWidth(ui::FoundFileModel::kPath, 120);
  ui_.FileList->setColumnWidth(ui::FoundFileModel::kSize, 80);
  ui_.FileList->setColumnWidth(ui::FoundFileModel::kType, 50);
  ui_.FileList->setColumnWidth(ui::FoundFileModel::kModified, 150);
  ui_.BtnRecoverMode->setIcon(QIcon(QStringLiteral(":/skin/icons/recover.png")));
  ui_.BtnCreateImageMode->setIcon(QIcon(QStringLiteral(":/skin/icons/image.png")));
  // The filter swaps the home page hint as the pointer enters either mode button (see
  // eventFilter).
  ui_.BtnRecoverMode->installEventFilter(this);
  ui_.BtnCreateImageMode->installEventFilter(this);
  // BuildAssistMenu must come before ApplyTexts, which fills assistMenu_, and the option boxes
  // must exist before anything reads ChosenExtensions.
  BuildFileTypeOptions();
  BuildAssistMenu();
  ConnectControls();
  ApplyTexts();

  settleTimer_.setSingleShot(true);
  settleTimer_.setInterval(kSettleMs);
  // The arrival flag is read before it is reset, so the refresh learns whether any event in the
  // burst was an addition.
  connect(&settleTimer_, &QTimer::timeout, this, [this] {
    RefreshDisks(arrivalPending_);
    arrivalPending_ = false;
  });
  deviceMonitor_ = std::make_unique<DeviceMonitor>();
  // Every event restarts the timer, so a burst gives one refresh 5 s after its last event; an
  // addition followed by a removal still leaves the flag true.
  connect(deviceMonitor_.get(), &DeviceMonitor::deviceChanged, this, [this](bool added) {
    arrivalPending_ = arrivalPending_ || added;
    settleTimer_.start();
  });
  // A refresh asked for while one was running is run once when it ends; the flag is cleared first
  // so that run can queue another.
  connect(&diskWatcher_, &QFutureWatcher<std::vector<VolumeEntry>>::finished, this, [this] {
    FillDiskList(diskWatcher_.result(), queuedArrival_);
    if (diskRefreshQueued_) {
      diskRefreshQueued_ = false;
      RefreshDisks(queuedArrival_);
    }
  });
  UpdateSelectionSummary();
  ShowPage(kHomePage);
  RefreshDisks();
}

MainWindow::~MainWindow() {
  // Both background tasks are waited for before the members they use are destroyed.
  diskWatcher_.waitForFinished();
  listing_.waitForFinished();
  // The thumbnails' worker lets go of the engines before they go.
  thumbnails_->Clear();
  thumbnails_->Hold();
  // The views hold records of the engines; they go first.
  fileModel_->SetEntries({});
}

void MainWindow::ConnectControls() {
  connect(ui_.BtnRecoverMode, &QPushButton::clicked, this, [this] { SetMode(kRecoverMode); });
  connect(ui_.BtnCreateImageMode, &QPushButton::clicked, this, [this] { SetMode(kCreateImageMode); });
  connect(ui_.BtnNext, &QPushButton::clicked, this, &MainWindow::GoNext);
  connect(ui_.BtnPrev, &QPushButton::clicked, this, &MainWindow::GoBack);
  connect(ui_.BtnAdvanceScan, &QPushButton::clicked, this, [this] { ShowPage(kFileTypePage); });
  connect(ui_.TabScan, &QPushButton::clicked, this, [this] { ShowPage(kTargetPage); });
  connect(ui_.TabFileType, &QPushButton::clicked, this, [this] { ShowPage(kFileTypePage); });
  connect(ui_.TabRecover, &QPushButton::clicked, this, [this] { ShowPage(kResultPage); });
  connect(ui_.BtnScan, &QPushButton::clicked, this, &MainWindow::StartScan);
  connect(ui_.BtnLoadImage, &QPushButton::clicked, this, &MainWindow::LoadImage);
  connect(ui_.BtnCreateImage, &QPushButton::clicked, this, &MainWindow::CreateImage);
  connect(ui_.BtnRecover, &QPushButton::clicked, this, &MainWindow::Recover);
  connect(ui_.DiskList, &QTreeWidget::currentItemChanged, this, [this] { ShowTargetInfo(); });
  // The group numbers 0 to 2 are the TypeGroup values used by OnGroupToggled.
  connect(ui_.OptPhotoFile, &QCheckBox::clicked, this, [this](bool on) { OnGroupToggled(0, on); });
  connect(ui_.OptAudioFile, &QCheckBox::clicked, this, [this](bool on) { OnGroupToggled(1, on); });
  connect(ui_.OptVideoFile, &QCheckBox::clicked, this, [this](bool on) { OnGroupToggled(2, on); });
  connect(ui_.TypeTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
    // While updatingChecks_ is set, the tree's check changes come from code, not the user, and are
    // not handled as clicks.
    if (!updatingChecks_) OnTypeNodeChecked(item);
  });
  connect(ui_.TypeTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { OnTypeNodeSelected(item); });
  connect(ui_.DiskTree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) { FillFolder(item); });
  connect(ui_.DiskTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* item) { OnFolderSelected(item); });
  connect(ui_.FileList->horizontalHeader(), &QHeaderView::sectionClicked, this, &MainWindow::OnHeaderClicked);
  connect(ui_.FileList, &QAbstractItemView::activated, this, &MainWindow::OpenPreviewWindow);
  connect(ui_.ThumbBtn, &QPushButton::toggled, this, &MainWindow::ShowThumbnails);
  // The grid's current photo is the list's current row: one preview, one selection.
  connect(ui_.ThumbGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            // A grid row maps to column 0 of the same file-list row, so the list's own handler
            // drives the preview.
            if (current.isValid()) ui_.FileList->setCurrentIndex(fileModel_->index(current.row(), 0));
          });
  connect(ui_.ThumbGrid, &QAbstractItemView::activated, this,
          [this](const QModelIndex& index) { OpenPreviewWindow(fileModel_->index(index.row(), 0)); });
  connect(ui_.FileList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this] { OnRowSelected(); });
  connect(ui_.ChkSelAll, &QCheckBox::clicked, this, [this](bool on) { fileModel_->SetAllTicked(on); });
  // The summary and the type tree's checks follow every change of the ticked files.
  connect(fileModel_, &ui::FoundFileModel::selectionChanged, this, [this] {
    UpdateSelectionSummary();
    UpdateTypeTreeChecks();
  });
  // The pagination bar and the model update each other: the model announces its pages, the bar
  // asks for one.
  connect(fileModel_, &ui::FoundFileModel::pageChanged, ui_.Pagination, &ui::PaginationBar::SetPages);
  connect(ui_.Pagination, &ui::PaginationBar::pageRequested, fileModel_, &ui::FoundFileModel::SetPage);
}

// Boxes are made in table order, so optionBoxes_[i] is option i; two per grid row: the third
// option of a group goes to row 1, column 0.
void MainWindow::BuildFileTypeOptions() {
  QGridLayout* grids[kTypeGroupCount] = {ui_.FileTypePhotoOptions, ui_.FileTypeAudioOptions,
                                         ui_.FileTypeVideoOptions};
  QWidget* groups[kTypeGroupCount] = {ui_.FileTypePhoto, ui_.FileTypeAudio, ui_.FileTypeVideo};
  int counts[kTypeGroupCount] = {};
  for (const FileTypeOption& option : FileTypeOptions()) {
    const int group = static_cast<int>(option.group);
    auto* box = new QCheckBox(QString::fromLatin1(option.caption), groups[group]);
    // The box's object name is the option's extension string, as "jpg|jpeg".
    box->setObjectName(QString::fromLatin1(option.extensions));
    box->setChecked(true);
    grids[group]->addWidget(box, counts[group] / 2, counts[group] % 2);
    ++counts[group];
    optionBoxes_.push_back(box);
    // A click rechecks every box of its group: unchecking the last checked photo option unchecks
    // the photo head box, and with nothing chosen at all the scan button is disabled.
    connect(box, &QCheckBox::clicked, this, [this, group] {
      QCheckBox* heads[kTypeGroupCount] = {ui_.OptPhotoFile, ui_.OptAudioFile, ui_.OptVideoFile};
      bool any = false;
      for (size_t i = 0; i < optionBoxes_.size(); ++i) {
        if (static_cast<int>(FileTypeOptions()[i].group) == group) any = any || optionBoxes_[i]->isChecked();
      }
      heads[group]->setChecked(any);
      ui_.BtnScan->setEnabled(!ChosenExtensions().empty());
    });
  }
}

// setChecked does not emit clicked, so the per-box handlers stay silent and the scan button is
// updated here instead.
void MainWindow::OnGroupToggled(int group, bool checked) {
  for (size_t i = 0; i < optionBoxes_.size(); ++i) {
    if (static_cast<int>(FileTypeOptions()[i].group) == group) optionBoxes_[i]->setChecked(checked);
  }
  ui_.BtnScan->setEnabled(!ChosenExtensions().empty());
}

// With JPG and TIFF checked this gives jpg, jpeg, tif, tiff, in table order.
std::vector<std::string> MainWindow::ChosenExtensions() const {
  std::vector<std::string> extensions;
  for (size_t i = 0; i < optionBoxes_.size(); ++i) {
    if (!optionBoxes_[i]->isChecked()) continue;
    for (std::string& extension : OptionExtensions(FileTypeOptions()[i])) extensions.push_back(std::move(extension));
  }
  return extensions;
}

void MainWindow::BuildAssistMenu() {
  // The saved switch is applied before ApplyTexts builds the menu, so its check mark shows the
  // stored state.
  if (ui::Catalogue().UserSetting(kDiagnosticsSection, kTraceKey) == "1") SetTraceEnabled(true);
  assistMenu_ = new QMenu(this);
  assistMenu_->setObjectName(QStringLiteral("AssistMenu"));
  ui_.BtnAssist->setMenu(assistMenu_);
}

void MainWindow::ApplyTexts() {
  setWindowTitle(Message(keys::kMsgMainTitle));
  ui_.TxtAppName->setText(Message(keys::kMsgMainTitle));
  for (QPushButton* button : {ui_.BtnRecoverMode, ui_.BtnCreateImageMode, ui_.BtnScan, ui_.BtnAdvanceScan,
                              ui_.BtnLoadImage, ui_.BtnCreateImage, ui_.BtnRecover, ui_.BtnPrev, ui_.BtnNext,
                              ui_.TabScan, ui_.TabFileType, ui_.TabRecover}) {
    // Each button's language key is its object name, so renaming a widget changes the key its text
    // is read under.
    button->setText(MainText(button->objectName().toLatin1().constData()));
  }
  ui_.BtnAssist->setText(MainText("BtnAssist"));
  ui_.ThumbBtn->setText(MainText("ThumbBtn"));
  for (QCheckBox* box : {ui_.OptPhotoFile, ui_.OptAudioFile, ui_.OptVideoFile, ui_.ChkSelAll}) {
    box->setText(MainText(box->objectName().toLatin1().constData()));
  }
  ui_.FileTypePhoto->setTitle(Message(keys::kMsgCategoryPhoto));
  ui_.FileTypeAudio->setTitle(Message(keys::kMsgCategoryAudio));
  ui_.FileTypeVideo->setTitle(Message(keys::kMsgCategoryVideo));
  ui_.DiskList->setHeaderLabels({MainText("DiskName"), MainText("FileSystem"), MainText("DiskSize"),
                                 MainText("UsedSpace")});
  ui_.ResultViews->setTabText(0, MainText("TypeView"));
  ui_.ResultViews->setTabText(1, MainText("FolderView"));
  ui_.PreviewPane->SetFitText(MainText("FitBtn"));
  ui_.PreviewPane->SetMediaTexts(PlayerTexts());
  fileModel_->SetHeaderTexts({MainText("FileName"), MainText("Path"), MainText("Size"), MainText("Type"),
                              MainText("ModifiedTime"), MainText("CreatedTime")});

  // clear() does not delete the language submenu, which is a child of the menu; it is deleted
  // below.
  assistMenu_->clear();
  // The old language menu may be the sender of this change: it goes later.
  for (QMenu* old : assistMenu_->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) {
    // Cleared so the old menu is no longer found under "item_language" before deleteLater removes
    // it.
    old->setObjectName(QString());
    old->deleteLater();
  }
  for (const auto& [key, link] : kHelpLinks) {
    QAction* action = assistMenu_->addAction(ui::Text(keys::kAssistMenu, key));
    action->setObjectName(QString::fromLatin1(key));
    const QUrl url(QString::fromLatin1(link));
    // The address is captured by value; the action outlives this loop.
    connect(action, &QAction::triggered, this, [url] { QDesktopServices::openUrl(url); });
  }
  QMenu* languages = assistMenu_->addMenu(ui::Text(keys::kAssistMenu, "item_language"));
  languages->setObjectName(QStringLiteral("item_language"));
  const std::string current = ui::Catalogue().CurrentLanguage();
  for (const LanguageEntry& language : ui::Catalogue().GetLanguages()) {
    QAction* action = languages->addAction(QString::fromStdString(language.value));
    action->setObjectName(QString::fromStdString(language.name));
    action->setCheckable(true);
    action->setChecked(language.name == current);
    // The language name is copied into the lambda, since the loop's entry is gone when the action
    // fires.
    connect(action, &QAction::triggered, this, [this, name = language.name] { SwitchLanguage(name); });
  }
  // Diagnostics (what the command line's --verbose shows) on the terminal
  // the program was started from; remembered with the language.
  QAction* trace = assistMenu_->addAction(ui::Text(keys::kAssistMenu, "item_trace"));
  trace->setObjectName(QStringLiteral("item_trace"));
  trace->setCheckable(true);
  trace->setChecked(TraceEnabled());
  // Connected after setChecked, so building the menu neither switches tracing nor writes the
  // setting.
  connect(trace, &QAction::toggled, this, [](bool on) {
    SetTraceEnabled(on);
    // When it cannot be saved, the switch holds for this run only.
    (void)ui::Catalogue().SetUserSetting(kDiagnosticsSection, kTraceKey, on ? "1" : "0");
  });
  assistMenu_->addSeparator();
  QAction* exit = assistMenu_->addAction(ui::Text(keys::kAssistMenu, "item_exit"));
  exit->setObjectName(QStringLiteral("item_exit"));
  connect(exit, &QAction::triggered, this, &QWidget::close);

  // The page, target, summary and type tree texts are rebuilt too, in the new language.
  ApplyPageTexts();
  ShowTargetInfo();
  UpdateSelectionSummary();
  BuildTypeTree();
}

// The disks are read again after the switch.
void MainWindow::SwitchLanguage(const std::string& name) {
  ui::Catalogue().SetLanguage(name);
  ApplyTexts();
  RefreshDisks();
}

void MainWindow::ApplyPageTexts() {
  QString title;
  QString text;
  QString hint;
  switch (page_) {
    case kTargetPage:
      if (mode_ == kRecoverMode) {
        title = Message(keys::kMsgScanPageTitle);
        text = Message(keys::kMsgScanPageText);
        hint = Message(keys::kMsgScanPageHint);
      } else {
        title = Message(keys::kMsgImagePageTitle);
        text = Message(keys::kMsgImagePageText);
        hint = Message(keys::kMsgImagePageHint);
      }
      break;
    case kFileTypePage:
      title = Message(keys::kMsgTypePageTitle);
      text = Message(keys::kMsgTypePageText);
      break;
    case kResultPage: {
      title = Message(keys::kMsgResultPageTitle);
      // Only the count carries markup: the message is escaped before the count is put in, and the
      // label takes rich text on the results page only.
      const QString count = QStringLiteral("<b><span style=\"color:#316D1E\">%1</span></b>").arg(found_.size());
      text = ui::FillFormat(Message(keys::kMsgResultPageText).toHtmlEscaped(), {count});
      break;
    }
    default:
      break;
  }
  ui_.TxtPageTitle->setText(title);
  ui_.TxtPageText->setTextFormat(page_ == kResultPage ? Qt::RichText : Qt::PlainText);
  ui_.TxtPageText->setText(text);
  ui_.TxtPageHint->setText(hint);
  ui_.TxtPageTitle->setVisible(page_ != kHomePage);
  ui_.TxtPageText->setVisible(page_ != kHomePage);
  // The home hint is set only when the label is empty, so a hint left by hovering a mode button
  // stays.
  if (page_ == kHomePage && ui_.TxtMainInfo->text().isEmpty()) ui_.TxtMainInfo->setText(Message(keys::kMsgRecoverModeHint));
}

void MainWindow::ShowPage(int page) {
  // The results page cannot be shown while its tab is disabled; the call then changes nothing.
  if (page == kResultPage && !ui_.TabRecover->isEnabled()) return;
  page_ = page;
  ui_.TabPage->setCurrentIndex(page);
  ui_.TabScan->setChecked(page == kTargetPage);
  ui_.TabFileType->setChecked(page == kFileTypePage);
  ui_.TabRecover->setChecked(page == kResultPage);
  // In image mode only the target page and its tab are reachable: file types, results, Next and
  // Scan are hidden.
  const bool recovering = mode_ == kRecoverMode;
  ui_.TabScan->setVisible(page != kHomePage);
  ui_.TabFileType->setVisible(page != kHomePage && recovering);
  ui_.TabRecover->setVisible(page != kHomePage && recovering);
  ui_.BtnPrev->setVisible(page != kHomePage);
  ui_.BtnNext->setVisible(page == kTargetPage && recovering);
  ui_.BtnAdvanceScan->setVisible(page == kTargetPage && recovering);
  ui_.BtnScan->setVisible((page == kTargetPage || page == kFileTypePage) && recovering);
  ui_.BtnLoadImage->setVisible(recovering);
  ui_.BtnCreateImage->setVisible(!recovering);
  ui_.BtnRecover->setVisible(page == kResultPage);
  ui_.SelectedFileInfo->setVisible(page == kResultPage);
  ApplyPageTexts();
}

void MainWindow::SetMode(Mode mode) {
  mode_ = mode;
  // Image files are targets to scan, not sources of a new image.
  for (int i = 0; i < ui_.DiskList->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = ui_.DiskList->topLevelItem(i);
    // Rows flagged at UserRole + 1 are image files; they are hidden while creating an image.
    if (item->data(0, Qt::UserRole + 1).toBool()) item->setHidden(mode == kCreateImageMode);
  }
  // A new choice is made only when nothing is selected or the selection was just hidden; removable
  // disks are flagged at UserRole + 2.
  if (SelectedTarget() == nullptr || ui_.DiskList->currentItem()->isHidden()) {
    // The first volume on removable media, else the second row.
    QTreeWidgetItem* choice = nullptr;
    for (int i = 0; i < ui_.DiskList->topLevelItemCount() && choice == nullptr; ++i) {
      QTreeWidgetItem* disk = ui_.DiskList->topLevelItem(i);
      if (disk->data(0, Qt::UserRole + 2).toBool() && disk->childCount() > 0) choice = disk->child(0);
    }
    if (choice == nullptr && ui_.DiskList->topLevelItemCount() > 0 && ui_.DiskList->topLevelItem(0)->childCount() > 0) {
      choice = ui_.DiskList->topLevelItem(0)->child(0);
    }
    if (choice != nullptr) ui_.DiskList->setCurrentItem(choice);
  }
  ShowPage(kTargetPage);
}

void MainWindow::GoNext() {
  switch (page_) {
    case kHomePage: ShowPage(kTargetPage); break;
    case kTargetPage:
      // The target page cannot be left forward without a selected disk or volume.
      if (SelectedTarget() == nullptr) {
        ui::ShowMessage(this, ui::MessageKind::kInformation, QStringLiteral("Please select disk media for next step!"));
        return;
      }
      ShowPage(kFileTypePage);
      break;
    case kFileTypePage: ShowPage(kResultPage); break;
    default: break;
  }
}

void MainWindow::GoBack() {
  if (page_ == kResultPage) {
    // The results page goes back to the page its scan was started from.
    ShowPage(scanFromFileTypes_ ? kFileTypePage : kTargetPage);
  } else if (page_ > kHomePage) {
    // Other pages step one back, so the page numbers must run in wizard order.
    ShowPage(page_ - 1);
  }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Enter) {
    // The hint set on entering stays after the pointer leaves.
    if (watched == ui_.BtnRecoverMode) ui_.TxtMainInfo->setText(Message(keys::kMsgRecoverModeHint));
    if (watched == ui_.BtnCreateImageMode) ui_.TxtMainInfo->setText(Message(keys::kMsgCreateImageModeHint));
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::RaiseFromOtherInstance() {
  // Clears only the minimized state, keeping maximized or full screen, before raising and
  // activating.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}

}  // namespace pictorix::app
