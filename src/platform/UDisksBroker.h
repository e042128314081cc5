#pragma once
// The desktop's disk service, udisks2, as a DiskAccessBroker: calls
// org.freedesktop.UDisks2.Block.OpenDevice with mode "r" on the system bus
// (DBUS_SYSTEM_BUS_ADDRESS when set), allowing polkit to ask the user for a
// password. A plain libdbus client, so that the command-line program needs
// no toolkit.
#include "platform/DiskAccessBroker.h"

namespace pictorix {

class UDisksBroker : public DiskAccessBroker {
 public:
  // How long to wait for the answer, which includes the user typing a
  // password into the polkit prompt.
  static constexpr int kAnswerTimeoutMs = 120000;

  BrokerResult OpenReadOnly(const std::string& devicePath) override;

  // udisks2's object path for a block device: /org/freedesktop/UDisks2/
  // block_devices/<kernel name>, bytes other than letters, digits and "_"
  // written as "_xx" (hex), as udisks2 names them.
  static std::string ObjectPathFor(const std::string& devicePath);
};

}  // namespace pictorix
