// Basic authentication: the header values offered after a challenge, and reading the challenge.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/http/detail/settings.h"

namespace plat::http {

// Text as the game's servers have always received it: code page 932, or the UTF-8 bytes when it
// does not convert.
std::string WireText(std::string_view utf8);

std::string Base64(std::string_view bytes);

// "Basic <base64 of user:password>", the user and password as WireText.
std::string BasicAuthorization(const Credentials& credentials);

// Whether any of the WWW-Authenticate (Proxy-Authenticate) values offers the Basic scheme. Only
// then are credentials sent: they never go in the clear to a server that asked for another scheme.
bool OffersBasic(const std::vector<std::string>& challenges);

}  // namespace plat::http
