#pragma once

#include <string>

#include "platform/ErrorRecord.h"

namespace plastinka::inline platform::inline transport {

// Failures of the URL connection, in the error domain and with the codes that
// every caller already knows from the platform's URL loading.
inline constexpr const char* kURLErrorDomain = "URLErrorDomain";
// userInfo key holding the address of the failed request.
inline constexpr const char* kURLErrorFailingURLStringKey = "NSErrorFailingURLStringKey";

enum URLErrorCode : long {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorBadServerResponse = -1011,
    URLErrorCannotDecodeContentData = -1016,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
};

// The plain-English description of a code.
std::string urlErrorDescription(long code);

// An error of the URL domain for `url`, carrying it as the failing address;
// `detail`, when given (the transfer library's own explanation), goes to
// userInfo["detail"] for the log.
ErrorRecord makeURLError(long code, const std::string& url, const std::string& detail = {});

}  // namespace plastinka::platform::transport
