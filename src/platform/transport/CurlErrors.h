#pragma once

#include <curl/curl.h>

namespace plastinka::inline platform::inline transport {

// Why our own callbacks stopped a transfer, when they did.
enum class CurlAbort { None, HeadersTooLarge, BodyTooLarge, ReceiverStopped };

// The URL error code (URLError.h) for a failed transfer.
long urlErrorCodeForCurl(CURLcode result, CurlAbort abort, int osErrno);

}  // namespace plastinka::platform::transport
