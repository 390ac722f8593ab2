/*
 * Turns URL error codes into plain descriptions and builds the ErrorRecord that a failed
 * connection reports, with the failing address and, when given, curl's detail in userInfo.
 */
#include "platform/transport/URLError.h"

namespace plastinka::inline platform::inline transport {

// Any code without a case here, URLErrorUnknown included, reads as "unknown error".
std::string urlErrorDescription(long code) {
    switch (code) {
        case URLErrorCancelled:
            return "cancelled";
        case URLErrorBadURL:
            return "bad URL";
        case URLErrorTimedOut:
            return "The request timed out.";
        case URLErrorUnsupportedURL:
            return "unsupported URL";
        case URLErrorCannotFindHost:
            return "A server with the specified hostname could not be found.";
        case URLErrorCannotConnectToHost:
            return "Could not connect to the server.";
        case URLErrorNetworkConnectionLost:
            return "The network connection was lost.";
        case URLErrorHTTPTooManyRedirects:
            return "too many HTTP redirects";
        case URLErrorNotConnectedToInternet:
            return "The Internet connection appears to be offline.";
        case URLErrorBadServerResponse:
            return "The server returned a bad response.";
        case URLErrorCannotDecodeContentData:
            return "cannot decode content data";
        case URLErrorDataLengthExceedsMaximum:
            return "resource exceeds maximum size";
        case URLErrorSecureConnectionFailed:
            return "An SSL error has occurred and a secure connection to the server cannot be "
                   "made.";
        case URLErrorServerCertificateUntrusted:
            return "The certificate for this server is invalid.";
        default:
            return "unknown error";
    }
}

// The failing URL is always stored, even when empty; detail is added only when non-empty, so a
// missing detail leaves no "detail" key at all.
ErrorRecord makeURLError(long code, const std::string& url, const std::string& detail) {
    ErrorRecord error;
    error.domain = kURLErrorDomain;
    error.code = code;
    error.description = urlErrorDescription(code);
    if (!detail.empty()) error.userInfo["detail"] = detail;
    error.userInfo[kURLErrorFailingURLStringKey] = url;
    return error;
}

}  // namespace plastinka::platform::transport
