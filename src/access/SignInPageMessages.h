#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "access/SignInScreen.h"

namespace plastinka::inline access::signin {

// What the player and the plastinka-signin program say to each other over
// the helper's standard input and output, one "word value" line each. The
// request and the result travel only through these pipes: never on a
// command line (which every user of the machine can read) and never in a
// log.
//
// Player → helper: the request, ended by "show"; later "geometry" lines
// when the player's window moves, and end of input when the player drops
// the page.
// Helper → player: "shown" once the page's window is up, then one
// "result TEXT" or "error CODE DOMAIN<tab>DESCRIPTION", and it exits.

struct Request {
    std::string url;
    std::string redirectURL;
    SignInScreen::Options options;
    // The X window the page's window is made transient for; 0 for none.
    unsigned long parentWindow = 0;
    // Where to cover, in the player's logical pixels on the screen.
    int x = 0, y = 0, width = 0, height = 0;
};

// The request's lines, "show" last; nothing when a value holds a line break
// (which would cut the line and let the rest pass for another word).
std::optional<std::string> formatRequest(const Request& request);
std::string formatGeometry(int x, int y, int width, int height);

// Reads one line of a request into `request`. Returns true on "show";
// `error` is set for a line that makes no sense.
bool readRequestLine(std::string_view line, Request& request, std::string* error);

// Reads a "geometry X Y W H" line; false for anything else.
bool readGeometry(std::string_view line, int& x, int& y, int& width, int& height);

struct Reply {
    enum class Kind { Shown, Result, Error, Unknown } kind = Kind::Unknown;
    std::string result;  // for Result
    ErrorRecord error;   // for Error
};

std::string formatResult(const std::string& result);
std::string formatError(const ErrorRecord& error);
Reply readReply(std::string_view line);

}  // namespace plastinka::access::signin
