// Umbrella of http/: AfxParseURL, CInternetSession, CHttpConnection, CInternetFile and CHttpFile
// on libcurl, with their constants.
#pragma once

#include "platform/http/connection.h"
#include "platform/http/internet_file.h"
#include "platform/http/parse_url.h"
#include "platform/http/session.h"
#include "platform/http/wininet.h"
