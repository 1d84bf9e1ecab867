// Contexts: made from a configuration with their slot table and cipher suite, destroyed with all
// their connections.
#include <cstdlib>

#include "tarn/lib/framing.h"
#include "tarn/lib/suite.h"
#include "tarn/lib/tarn_constants.h"
#include "tarn/lib/tarn_internal.h"

namespace {

// Builds contexts from a configuration and takes them down again. Creation copies a template into
// a pool record, makes the slot table, then the suite's shared context, and last one cipher state
// per slot; a failure undoes the steps already done. Destroying only gives the record back, and
// tarn_context_finalize does the actual teardown. Protocol and callbacks are set afterwards on a
// live context, and the setters check the pointer against the pool first.
tarn_context ContextTemplate() {
  tarn_context context{};
  context.listener = TARN_SOCK_NONE;
  context.accepts_per_pass = tarn_constants::kAcceptsPerPass;
  context.kind = TARN_KIND_RAW;
  return context;
}

uint32_t ContextIndex(const tarn_context* context) { return tarn_pool_index_of(&tarn_lib.contexts, context); }

// Tells the finalizer whether there is a slot table to take down. Cipher states count only with a
// suite, since a plain context has a state size of 0.
bool SlotsComplete(const tarn_slots* slots, bool with_suite) {
  return slots->receive != nullptr && slots->send != nullptr && (!with_suite || slots->states != nullptr) &&
         tarn_pool_is_created(&slots->slot_pool);
}

// Frees the first states_ready cipher states and then the shared suite context, in that order
// because state_free is handed the shared context. It calls through context->suite, so that
// pointer may be cleared only afterwards.
void FreeSuite(tarn_context* context, uint32_t states_ready) {
  for (uint32_t i = 0; i < states_ready; ++i)
    context->suite->state_free(context->suite_context, context->slots.states + i * context->slots.state_size);
  if (context->suite_context != nullptr) {
    context->suite->free(context->suite_context);
    std::free(context->suite_context);
    context->suite_context = nullptr;
  }
}

}  // namespace

int32_t tarn_noop_callback(uint32_t second, uint32_t serial_index, uint8_t* data, uint32_t length) { return 0; }

// A kind is usable when a parser exists for it in the context's mode, plain or ciphered;
// tarn_context_connect asks this before taking a connection.
bool tarn_context_kind_usable(const tarn_context* context) {
  return context->suite == nullptr ? tarn_plain_parser_for_kind(context->kind) != nullptr
                                   : tarn_ciphered_parser_for_kind(context->kind) != nullptr;
}

// Judges by the pool's used mark, not by the contents of the record. A pointer to a destroyed
// context is refused until the same record is handed out again.
bool tarn_context_is_valid(const tarn_context* context) {
  if (context == nullptr) return false;
  return tarn_pool_is_used(&tarn_lib.contexts, ContextIndex(context));
}

tarn_context* tarn_context_alloc() {
  const tarn_context context_template = ContextTemplate();
  return static_cast<tarn_context*>(tarn_pool_alloc_copy(&tarn_lib.contexts, &context_template));
}

void tarn_context_free(tarn_context* context) {
  const uint32_t index = ContextIndex(context);
  if (tarn_pool_is_used(&tarn_lib.contexts, index)) tarn_pool_free(&tarn_lib.contexts, index);
}

// Runs when a context record is given back, and for every live context when the library stops.
void tarn_context_finalize(void* element) {
  auto* context = static_cast<tarn_context*>(element);
  if (SlotsComplete(&context->slots, context->suite != nullptr)) {
    // The cipher states lie in the slot table's memory, so they are freed before
    // tarn_slots_destroy.
    if (context->suite != nullptr) FreeSuite(context, context->slots.count);
    tarn_slots_destroy(&context->slots);
  }
  if (context->listener != TARN_SOCK_NONE) {
    tarn_sock_close(context->listener);
    const uint32_t index = ContextIndex(context);
    // Takes the closed listener out of the poll entry, so that its number is not polled once the
    // system gives it to another socket.
    if (index < tarn_lib.context_poll.count) tarn_lib.context_poll.entries[index].socket = TARN_SOCK_NONE;
    context->listener = TARN_SOCK_NONE;
  }
}

tarn_context* tarn_context_create(const tarn_config* config) {
  if (config == nullptr || config->max_connections == 0 || config->receive_bytes == 0 ||
      config->send_bytes == 0 || config->idle_timeout == 0) {
    tarn_set_error(TARN_E_BAD_CONFIG);
    return nullptr;
  }
  tarn_context* context = tarn_context_alloc();
  if (context == nullptr) {
    tarn_set_error(TARN_E_NO_MEMORY);
    return nullptr;
  }
  context->idle_timeout = config->idle_timeout;
  context->receive_bytes = config->receive_bytes;
  context->send_bytes = config->send_bytes;
  context->on_record = tarn_noop_callback;
  const tarn_suite* suite = config->suite;
  // A plain context asks for states of size 0, which is why SlotsComplete requires them only when
  // there is a suite.
  if (!tarn_slots_create(&context->slots, config->max_connections, config->receive_bytes, config->send_bytes,
                         suite != nullptr ? suite->state_size : 0, config->user_bytes) ||
      !SlotsComplete(&context->slots, suite != nullptr)) {
    tarn_set_error(TARN_E_NO_MEMORY);
    tarn_slots_destroy(&context->slots);
    tarn_context_free(context);
    return nullptr;
  }
  // From here on, giving back a slot also frees its connection record and closes the socket.
  tarn_pool_set_finalizer(&context->slots.slot_pool, tarn_conn_finalize);
  if (suite == nullptr) return context;

  context->suite = suite;
  context->suite_context = std::calloc(1, suite->context_size);
  if (context->suite_context == nullptr ||
      !suite->init(config->receive_bytes, config->key_length, context->suite_context, config->params,
                   config->params_length)) {
    tarn_set_error(TARN_E_SUITE);
    std::free(context->suite_context);
    context->suite_context = nullptr;
    // Cleared before tarn_context_free, because the finalizer would otherwise take the suite's
    // states for initialised ones and free them.
    context->suite = nullptr;
    tarn_slots_destroy(&context->slots);
    tarn_context_free(context);
    return nullptr;
  }
  for (uint32_t i = 0; i < context->slots.count; ++i) {
    if (!suite->state_init(context->suite_context, context->slots.states + i * context->slots.state_size)) {
      // Only the states before the failing one are freed: if state_init fails at i = 2, states 0
      // and 1 go back.
      FreeSuite(context, i);
      context->suite = nullptr;
      tarn_slots_destroy(&context->slots);
      tarn_context_free(context);
      return nullptr;
    }
  }
  return context;
}

void tarn_context_destroy(tarn_context* context) {
  if (!tarn_context_is_valid(context)) return;
  tarn_context_free(context);
}

// Chooses how records are sent, committed and delivered, and returns the callback that was
// replaced. Null can mean a failure or that no callback had been set; only a failure sets the
// error. A null callback installs the no-op, so on_record stays callable.
tarn_record_callback tarn_context_set_protocol(tarn_context* context, uint32_t kind, tarn_record_callback callback) {
  if (!tarn_context_is_valid(context)) {
    tarn_set_error(TARN_E_BAD_CONTEXT);
    return nullptr;
  }
  const bool ciphered = context->suite != nullptr;
  // A kind that has no ciphered sender is refused on a context with a suite, before anything in
  // the context changes.
  if (kind >= TARN_KIND_COUNT || (ciphered && tarn_ciphered_sender_for_kind(kind) == nullptr)) {
    tarn_set_error(TARN_E_BAD_CONFIG);
    return nullptr;
  }
  const tarn_record_callback previous = context->on_record;
  context->kind = kind;
  context->send_copy = ciphered ? tarn_ciphered_sender_for_kind(kind) : tarn_plain_sender_for_kind(kind);
  context->commit = ciphered ? tarn_ciphered_committer_for_kind(kind) : tarn_plain_committer_for_kind(kind);
  context->on_record = callback != nullptr ? callback : tarn_noop_callback;
  // The no-op is an internal placeholder, so it is reported as null.
  return previous == tarn_noop_callback ? nullptr : previous;
}

tarn_close_callback tarn_context_set_close_callback(tarn_context* context, tarn_close_callback callback) {
  if (!tarn_context_is_valid(context)) {
    tarn_set_error(TARN_E_BAD_CONTEXT);
    return nullptr;
  }
  const tarn_close_callback previous = context->on_close;
  context->on_close = callback;
  return previous;
}

// On success the context owns the listening socket and its finalizer closes it. A return of 0, for
// an invalid context or one that already listens, leaves the socket with the caller.
int tarn_test_context_listen(tarn_context* context, tarn_sock listening_socket) {
  if (!tarn_context_is_valid(context) || context->listener != TARN_SOCK_NONE) return 0;
  tarn_sock_set_nonblocking(listening_socket);
  context->listener = listening_socket;
  tarn_poll_set(tarn_lib.context_poll.entries, tarn_lib.context_poll.count, ContextIndex(context),
                listening_socket, context, TARN_POLL_READ);
  return 1;
}

tarn_established_callback tarn_test_context_set_established_callback(tarn_context* context,
                                                                    tarn_established_callback callback) {
  if (!tarn_context_is_valid(context)) return nullptr;
  const tarn_established_callback previous = context->on_established;
  context->on_established = callback;
  return previous;
}
