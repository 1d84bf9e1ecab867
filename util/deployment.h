// Addresses of the deployment that the program holds: the partner game portal and the login
// server used when the profile names none.
#pragma once

namespace deployment {

// The partner portal's address: scheme and host only, no path, no trailing slash.
inline constexpr const char kPortalAddress[] = "http://www.wexogame.example";
// The game's top page on the portal, opened by the portal finish page.
inline constexpr const char kPortalGamePage[] = "http://www.wexogame.example/kardena/";
// The login server when the profile entry "Server" of section "Login" is absent.
inline constexpr const char kDefaultLoginHost[] = "login.kardena.example";
inline constexpr unsigned short kDefaultLoginPort = 9070;

}  // namespace deployment
