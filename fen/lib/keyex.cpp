// The key exchange is not part of this build yet: fen_tcpcontext_create refuses every context with
// cipher flags (fen_coders_select), so no connection ever reaches these steps. They answer
// "unsupported" should one be called all the same.
#include "fen/lib/keyex.h"

#include "fen/lib/error.h"

int32_t keyex_start_client(fen_conn*) { return fen_set_last_error(FEN_EUNSUPPORTED); }
int32_t keyex_client_step(fen_conn*) { return fen_set_last_error(FEN_EUNSUPPORTED); }
int32_t keyex_server_step(fen_conn*) { return fen_set_last_error(FEN_EUNSUPPORTED); }
