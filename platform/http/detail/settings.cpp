// Time-out option slots.
#include "platform/http/detail/settings.h"

namespace plat::http {

// Maps a time-out option to the field that holds it, so reading and setting share one switch.
DWORD* Timeouts::Slot(DWORD option) noexcept {
  switch (option) {
    case INTERNET_OPTION_CONNECT_TIMEOUT: return &connect;
    case INTERNET_OPTION_SEND_TIMEOUT: return &send;
    case INTERNET_OPTION_RECEIVE_TIMEOUT: return &receive;
    default: return nullptr;
  }
}

const DWORD* Timeouts::Slot(DWORD option) const noexcept {
  // The cast is sound: the other overload only picks an address, which becomes const again on
  // return.
  return const_cast<Timeouts*>(this)->Slot(option);
}

}  // namespace plat::http
