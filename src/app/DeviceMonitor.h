#pragma once
// Follows block devices coming and going (a card inserted, a loop device
// attached) through a libudev monitor; the window waits for the system to
// settle before it reads the disks again.
#include <QObject>

class QSocketNotifier;
struct udev;
struct udev_monitor;

namespace pictorix::app {

class DeviceMonitor : public QObject {
  Q_OBJECT

 public:
  DeviceMonitor();
  ~DeviceMonitor() override;
  DeviceMonitor(const DeviceMonitor&) = delete;
  DeviceMonitor& operator=(const DeviceMonitor&) = delete;
  // False when the system gives no device events (the list then changes only when asked).
  bool Active() const { return monitor_ != nullptr; }

 signals:
  // A block device was added (true), removed or changed (false).
  void deviceChanged(bool added);

 private:
  void ReadEvents();

  udev* udev_ = nullptr;
  udev_monitor* monitor_ = nullptr;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace pictorix::app
