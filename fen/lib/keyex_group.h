// The Diffie-Hellman group a fen server offers in its key-exchange reply. Clients take whatever
// group the server sends, so only servers need these; both ends of a deployment share the pair.
#pragma once

// A 1024-bit safe prime made for this library (not one of the published MODP groups), in the
// lower-case form the reply carries, and its generator.
inline constexpr char FEN_KEYEX_SERVER_GENERATOR[] = "2";
inline constexpr char FEN_KEYEX_SERVER_MODULUS[] =
    "94391ca6479742aefa8b64bb896e23085b173a890d2e7ea3a337422232d21a18142b23679fcebf5261c6ab5ea944831c"
    "786cec440c1dcdfe0733a5132c4c16740e8acd5da392c7fbbfdd6af69acf7da06a6100b721493f569963223e39ad4c"
    "b0945d5b7bbb731a7362d47bed8311cd419cca2bf5a98693432003c0cfda6b550f";

static_assert(sizeof FEN_KEYEX_SERVER_MODULUS == 256 + 1, "the modulus is 256 hexadecimal digits");
