// The function tables of the record kinds and their selectors.
#include "tarn/lib/framing.h"

namespace {

// Maps a record kind to its parser, sender and committer, in a plain and an enciphered set. The
// kind is the index, so every table must keep the same order: 16-bit length, 32-bit length, text,
// raw, counted raw. Select does the lookup for all the selectors, and a null result means that the
// kind has no such function. The hello functions depend on no kind and are returned directly.
constexpr tarn_parser_fn kPlainParsers[TARN_KIND_COUNT] = {
    tarn_parser_bin16, tarn_parser_bin32, tarn_parser_text, tarn_parser_raw, tarn_parser_raw_counted};
// Text and raw records have no enciphered form; a context with a suite refuses them rather than
// carry clear text on a connection whose key exchange is done.
constexpr tarn_parser_fn kCipheredParsers[TARN_KIND_COUNT] = {tarn_parser_bin16_ciphered,
                                                              tarn_parser_bin32_ciphered, nullptr, nullptr, nullptr};
// Kinds 3 and 4 differ only in how received bytes are counted, so they share one sender and one
// committer.
constexpr tarn_send_fn kPlainSenders[TARN_KIND_COUNT] = {tarn_send_bin16, tarn_send_bin32, tarn_send_text,
                                                         tarn_send_raw, tarn_send_raw};
constexpr tarn_send_fn kCipheredSenders[TARN_KIND_COUNT] = {tarn_send_bin16_ciphered, tarn_send_bin32_ciphered,
                                                            nullptr, nullptr, nullptr};
constexpr tarn_commit_fn kPlainCommitters[TARN_KIND_COUNT] = {tarn_commit_bin16, tarn_commit_bin32,
                                                              tarn_commit_text, tarn_commit_raw, tarn_commit_raw};
constexpr tarn_commit_fn kCipheredCommitters[TARN_KIND_COUNT] = {tarn_commit_bin16_ciphered,
                                                                  tarn_commit_bin32_ciphered, nullptr, nullptr, nullptr};

// Taking the table by reference keeps its size in the type, so a table of another length does not
// compile. As kind is unsigned, one comparison covers the range: 4 is the last valid index and 5
// gives null.
template <typename T>
T Select(const T (&table)[TARN_KIND_COUNT], uint32_t kind) {
  return kind < TARN_KIND_COUNT ? table[kind] : nullptr;
}

}  // namespace

tarn_parser_fn tarn_plain_parser_for_kind(uint32_t kind) { return Select(kPlainParsers, kind); }
// tarn_conn_accept_hello installs this result as the connection's parser, so a kind without an
// enciphered form must be turned away before that point.
tarn_parser_fn tarn_ciphered_parser_for_kind(uint32_t kind) { return Select(kCipheredParsers, kind); }
tarn_send_fn tarn_plain_sender_for_kind(uint32_t kind) { return Select(kPlainSenders, kind); }
tarn_send_fn tarn_ciphered_sender_for_kind(uint32_t kind) { return Select(kCipheredSenders, kind); }
tarn_commit_fn tarn_plain_committer_for_kind(uint32_t kind) { return Select(kPlainCommitters, kind); }
tarn_commit_fn tarn_ciphered_committer_for_kind(uint32_t kind) { return Select(kCipheredCommitters, kind); }
tarn_parser_fn tarn_hello_parser() { return tarn_parser_hello; }
int32_t (*tarn_hello_sender())(tarn_conn*, const uint8_t*, uint32_t) { return tarn_send_hello; }
