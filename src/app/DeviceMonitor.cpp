#include "app/DeviceMonitor.h"

#include <libudev.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstring>

namespace pictorix::app {

DeviceMonitor::DeviceMonitor() {
  udev_ = udev_new();
  if (udev_ == nullptr) return;
  // The events of the udev daemon come after it made the device nodes;
  // without a daemon (containers, minimal systems) the kernel's own events
  // serve, the settle time covering the nodes' creation.
  const bool daemonRuns = ::access("/run/udev/control", F_OK) == 0;
  monitor_ = udev_monitor_new_from_netlink(udev_, daemonRuns ? "udev" : "kernel");
  if (monitor_ == nullptr || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "block", nullptr) < 0 ||
      udev_monitor_enable_receiving(monitor_) < 0) {
    if (monitor_ != nullptr) udev_monitor_unref(monitor_);
    monitor_ = nullptr;
    return;
  }
  notifier_ = new QSocketNotifier(udev_monitor_get_fd(monitor_), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &DeviceMonitor::ReadEvents);
}

DeviceMonitor::~DeviceMonitor() {
  delete notifier_;
  if (monitor_ != nullptr) udev_monitor_unref(monitor_);
  if (udev_ != nullptr) udev_unref(udev_);
}

void DeviceMonitor::ReadEvents() {
  bool any = false;
  bool added = false;
  while (udev_device* device = udev_monitor_receive_device(monitor_)) {
    const char* action = udev_device_get_action(device);
    any = true;
    if (action != nullptr && (std::strcmp(action, "add") == 0 || std::strcmp(action, "change") == 0)) added = true;
    udev_device_unref(device);
  }
  if (any) emit deviceChanged(added);
}

}  // namespace pictorix::app
