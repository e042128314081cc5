/*
 * Asks udisks2 over a private system-bus connection to open a block device read-only, and returns
 * the descriptor it sends back. ObjectPathFor turns the device path into udisks2's object path,
 * OpenReadOnly builds and sends the OpenDevice call, and OutcomeOfError sorts D-Bus error names
 * into broker outcomes. DBusCall owns every libdbus object of one call, so each early return
 * releases them.
 */
#include "platform/UDisksBroker.h"

#include <dbus/dbus.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

namespace pictorix {
namespace {

constexpr char kService[] = "org.freedesktop.UDisks2";
constexpr char kBlockInterface[] = "org.freedesktop.UDisks2.Block";

// Frees the error, the message and the private connection on every path.
struct DBusCall {
  DBusError error;
  DBusConnection* bus = nullptr;
  DBusMessage* call = nullptr;
  DBusMessage* reply = nullptr;
  DBusCall() { dbus_error_init(&error); }
  // Releases objects in reverse order of creation; a private connection has to be closed before
  // its last reference is dropped.
  ~DBusCall() {
    if (reply) dbus_message_unref(reply);
    if (call) dbus_message_unref(call);
    if (bus) {
      dbus_connection_close(bus);
      dbus_connection_unref(bus);
    }
    dbus_error_free(&error);
  }
  DBusCall(const DBusCall&) = delete;
  DBusCall& operator=(const DBusCall&) = delete;
};

BrokerOutcome OutcomeOfError(std::string_view name) {
  // The dismissed case is tested first, because the NotAuthorized prefix test below would also
  // match it and report a refusal.
  if (name == "org.freedesktop.UDisks2.Error.NotAuthorizedDismissed") return BrokerOutcome::kCancelled;
  if (name.starts_with("org.freedesktop.UDisks2.Error.NotAuthorized")) return BrokerOutcome::kRefused;
  if (name == DBUS_ERROR_SERVICE_UNKNOWN || name == DBUS_ERROR_NAME_HAS_NO_OWNER ||
      name.starts_with("org.freedesktop.DBus.Error.Spawn")) {
    return BrokerOutcome::kNoService;
  }
  if (name == DBUS_ERROR_NO_REPLY || name == DBUS_ERROR_TIMEOUT || name == DBUS_ERROR_TIMED_OUT) {
    return BrokerOutcome::kTimedOut;
  }
  return BrokerOutcome::kFailed;
}

BrokerResult Failure(BrokerOutcome outcome, const DBusError& error) {
  return BrokerResult{outcome, -1, dbus_error_is_set(&error) && error.message ? error.message : ""};
}

}  // namespace

std::string UDisksBroker::ObjectPathFor(const std::string& devicePath) {
  std::error_code error;
  std::filesystem::path device = std::filesystem::canonical(devicePath, error);
  // Resolves links such as /dev/disk/by-id names to the kernel name; when that fails, the last
  // part of the path as given is used.
  const std::string name = (error ? std::filesystem::path(devicePath) : device).filename().string();
  std::string path = "/org/freedesktop/UDisks2/block_devices/";
  for (unsigned char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
      path += static_cast<char>(c);
    } else {
      // Holds "_", two hex digits and the terminating null, so "dm-0" becomes "dm_2d0".
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "_%02x", c);
      path += escaped;
    }
  }
  return path;
}

BrokerResult UDisksBroker::OpenReadOnly(const std::string& devicePath) {
  DBusCall dbus;
  dbus.bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &dbus.error);
  if (dbus.bus == nullptr) return Failure(BrokerOutcome::kNoService, dbus.error);
  // Stops libdbus from ending the process if the bus drops.
  dbus_connection_set_exit_on_disconnect(dbus.bus, FALSE);

  const std::string objectPath = ObjectPathFor(devicePath);
  dbus.call = dbus_message_new_method_call(kService, objectPath.c_str(), kBlockInterface, "OpenDevice");
  if (dbus.call == nullptr) return BrokerResult{BrokerOutcome::kFailed, -1, "out of memory"};
  const char* mode = "r";
  DBusMessageIter arguments, options;
  dbus_message_iter_init_append(dbus.call, &arguments);
  // The arguments are the mode string and an empty a{sv} options dictionary.
  if (!dbus_message_iter_append_basic(&arguments, DBUS_TYPE_STRING, &mode) ||
      !dbus_message_iter_open_container(&arguments, DBUS_TYPE_ARRAY, "{sv}", &options) ||
      !dbus_message_iter_close_container(&arguments, &options)) {
    return BrokerResult{BrokerOutcome::kFailed, -1, "out of memory"};
  }
  dbus_message_set_allow_interactive_authorization(dbus.call, TRUE);

  dbus.reply = dbus_connection_send_with_reply_and_block(dbus.bus, dbus.call, kAnswerTimeoutMs, &dbus.error);
  if (dbus.reply == nullptr) {
    return Failure(dbus_error_is_set(&dbus.error) ? OutcomeOfError(dbus.error.name) : BrokerOutcome::kFailed,
                   dbus.error);
  }
  int fd = -1;
  // DBusCall does not close the descriptor, so it passes to the caller in the result.
  if (!dbus_message_get_args(dbus.reply, &dbus.error, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID) || fd < 0) {
    return Failure(BrokerOutcome::kFailed, dbus.error);
  }
  return BrokerResult{BrokerOutcome::kOpened, fd, ""};
}

}  // namespace pictorix
