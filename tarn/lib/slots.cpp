// The per-connection resources of a context: receive and send buffers, cipher states and the
// slot pool whose elements carry each connection's user area.
#include <cstdlib>
#include <cstring>

#include "tarn/lib/tarn_internal.h"

namespace {

// The user area is padded so that every slot, and a pointer kept in its user area, stays aligned.
uint32_t SlotElementSize(uint32_t user_bytes) {
  // Rounds the user area up to a multiple of 16: 20 bytes become 32, 32 stay 32 and 0 stays 0.
  return static_cast<uint32_t>(sizeof(tarn_slot)) + (user_bytes + 15u) / 16u * 16u;
}

// Gives either all the buffers or null, so the caller never has to clean up a partial array.
tarn_buffer* MakeBuffers(uint32_t count, uint32_t bytes) {
  auto* buffers = static_cast<tarn_buffer*>(std::calloc(count, sizeof(tarn_buffer)));
  if (buffers == nullptr) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    if (tarn_buffer_init(&buffers[i], bytes) == nullptr) {
      // Only the buffers before i were set up; the failed one is left out.
      for (uint32_t j = 0; j < i; ++j) tarn_buffer_free(&buffers[j]);
      std::free(buffers);
      return nullptr;
    }
  }
  return buffers;
}

// Takes the pointer by reference to null it, which makes a repeated destroy harmless.
void FreeBuffers(tarn_buffer*& buffers, uint32_t count) {
  if (buffers == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) tarn_buffer_free(&buffers[i]);
  std::free(buffers);
  buffers = nullptr;
}

}  // namespace

bool tarn_slots_create(tarn_slots* slots, uint32_t count, uint32_t receive_bytes, uint32_t send_bytes,
                       uint32_t state_size, uint32_t user_bytes) {
  *slots = tarn_slots{};
  // Set before the first allocation, because tarn_slots_destroy needs the count to free the
  // buffers.
  slots->count = count;
  slots->state_size = state_size;
  slots->user_bytes = user_bytes;
  // Keeps the sum in SlotElementSize from wrapping to a small element size. Nothing has been
  // allocated yet, so there is nothing to undo.
  if (user_bytes > 0xFFFFFFFFu - sizeof(tarn_slot) - 15u) return false;
  slots->receive = MakeBuffers(count, receive_bytes);
  if (slots->receive == nullptr) return false;
  slots->send = MakeBuffers(count, send_bytes);
  if (slots->send == nullptr) {
    tarn_slots_destroy(slots);
    return false;
  }
  // With a state size of zero no states are reserved and the pointer stays null.
  if (state_size > 0) {
    slots->states = static_cast<uint8_t*>(std::calloc(count, state_size));
    if (slots->states == nullptr) {
      tarn_slots_destroy(slots);
      return false;
    }
  }
  // The pool has as many elements as there are buffers, so a slot's index also selects its receive
  // and send buffer.
  slots->slot_pool = tarn_pool_create(SlotElementSize(user_bytes), count);
  if (!tarn_pool_is_created(&slots->slot_pool)) {
    tarn_slots_destroy(slots);
    return false;
  }
  return true;
}

// Works on a half-built set too, since tarn_slots_create starts from zeroed members. The pool goes
// first, so a finalizer set on it would still find the buffers and states.
void tarn_slots_destroy(tarn_slots* slots) {
  tarn_pool_destroy(&slots->slot_pool);
  FreeBuffers(slots->receive, slots->count);
  FreeBuffers(slots->send, slots->count);
  std::free(slots->states);
  slots->states = nullptr;
}

tarn_slot* tarn_slot_alloc(tarn_slots* slots) {
  auto* slot = static_cast<tarn_slot*>(tarn_pool_alloc(&slots->slot_pool));
  if (slot == nullptr) return nullptr;
  // The pool does not clear reused elements. element_size covers the user area too, so nothing of
  // the former connection remains there.
  std::memset(slot, 0, slots->slot_pool.element_size);
  const uint32_t index = tarn_pool_index_of(&slots->slot_pool, slot);
  tarn_buffer_reset(&slots->receive[index]);
  tarn_buffer_reset(&slots->send[index]);
  return slot;
}

// The user area starts right behind the slot header, within the same pool element.
uint8_t* tarn_slot_user_area(tarn_slot* slot) { return reinterpret_cast<uint8_t*>(slot) + sizeof(tarn_slot); }
