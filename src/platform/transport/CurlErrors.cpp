/*
 * Maps how a libcurl transfer ended to one of the URL error codes, so callers see one error
 * vocabulary whatever curl reported. Our own abort reason is checked first, then the CURLcode, and
 * for a failed connect the OS errno chooses between two codes.
 */
#include "platform/transport/CurlErrors.h"

#include <cerrno>

#include "platform/transport/URLError.h"

namespace plastinka::inline platform::inline transport {

long urlErrorCodeForCurl(CURLcode result, CurlAbort abort, int osErrno) {
    // The callbacks' reason comes before the curl code: when one of our callbacks stops a
    // transfer, the curl code only says that a callback ended it, not why.
    if (abort == CurlAbort::HeadersTooLarge) return URLErrorBadServerResponse;
    if (abort == CurlAbort::BodyTooLarge) return URLErrorDataLengthExceedsMaximum;
    if (abort == CurlAbort::ReceiverStopped) return URLErrorCancelled;
    switch (result) {
        case CURLE_OK:
            // No error: only reached when no callback aborted the transfer.
            return 0;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return URLErrorUnsupportedURL;
        case CURLE_URL_MALFORMAT:
            return URLErrorBadURL;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return URLErrorCannotFindHost;
        case CURLE_COULDNT_CONNECT:
            // ENETUNREACH or EHOSTUNREACH means there was no route at all, reported as being
            // offline; any other errno, 0 included, gives the cannot-connect-to-host code.
            return osErrno == ENETUNREACH || osErrno == EHOSTUNREACH
                       ? URLErrorNotConnectedToInternet
                       : URLErrorCannotConnectToHost;
        case CURLE_OPERATION_TIMEDOUT:
            return URLErrorTimedOut;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
            // Each of these means a connection that was already open failed mid-transfer or ended
            // early.
            return URLErrorNetworkConnectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
            return URLErrorBadServerResponse;
        case CURLE_TOO_MANY_REDIRECTS:
            return URLErrorHTTPTooManyRedirects;
        case CURLE_FILESIZE_EXCEEDED:
            return URLErrorDataLengthExceedsMaximum;
        case CURLE_BAD_CONTENT_ENCODING:
            return URLErrorCannotDecodeContentData;
        case CURLE_PEER_FAILED_VERIFICATION:
            return URLErrorServerCertificateUntrusted;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_USE_SSL_FAILED:
            // TLS setup and certificate-store failures all become one code; only a failed peer
            // verification is reported apart, as an untrusted certificate.
            return URLErrorSecureConnectionFailed;
        case CURLE_ABORTED_BY_CALLBACK:
            return URLErrorCancelled;
        default:
            // Every curl code not named above.
            return URLErrorUnknown;
    }
}

}  // namespace plastinka::platform::transport
