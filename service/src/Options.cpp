/*
 * Turns the command-line words into an Options value in one pass, then checks how the chosen
 * options fit together. Each option that takes a value pulls the next word through a shared
 * helper, which also moves the loop past that word. A repeated option simply overwrites the
 * earlier value. Any mistake fills the caller's error text and ends parsing with no result, so
 * only the first problem found is reported.
 */
#include "Options.h"

#include <charconv>

namespace plastinka::service {

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the word after the option and advances i past it, so the value is never read as an
        // option itself. When the option is the last word, it sets the error and gives null, and
        // every caller turns that into an empty result.
        const auto value = [&]() -> const std::string* {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return nullptr;
            }
            return &args[++i];
        };
        if (arg == "--data") {
            const auto* v = value();
            if (!v) return std::nullopt;
            options.dataDir = *v;
        } else if (arg == "--host") {
            const auto* v = value();
            if (!v) return std::nullopt;
            options.host = *v;
        } else if (arg == "--port") {
            const auto* v = value();
            if (!v) return std::nullopt;
            int port = -1;
            // The whole word must be a number within range: "80x" stops early and fails the end
            // check, "-1" parses but fails the range check, and "+80" does not parse at all.
            const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
            if (ec != std::errc() || end != v->data() + v->size() || port < 0 || port > 65535) {
                error = "--port needs a number from 0 to 65535";
                return std::nullopt;
            }
            options.port = port;
        } else if (arg == "--seed") {
            const auto* v = value();
            if (!v) return std::nullopt;
            if (*v != "demo") {
                error = "--seed knows only \"demo\"";
                return std::nullopt;
            }
            options.seed = *v;
        } else if (arg == "--cert" || arg == "--key" || arg == "--library" || arg == "--owner" ||
                   arg == "--add-user" || arg == "--password-file" || arg == "--add-api-key" ||
                   arg == "--app-password") {
            const auto* v = value();
            if (!v) return std::nullopt;
            // Only these options refuse an empty value here; an empty --data is caught by the
            // required check below instead.
            if (v->empty()) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            // Picks the field to fill by the option's name. The last branch needs no test, because
            // --password-file is the only name from the condition above not tested before it.
            std::string& field = arg == "--cert"           ? options.certFile
                                 : arg == "--key"          ? options.keyFile
                                 : arg == "--library"      ? options.libraryDir
                                 : arg == "--owner"        ? options.owner
                                 : arg == "--add-user"     ? options.addUser
                                 : arg == "--add-api-key"  ? options.addApiKey
                                 : arg == "--app-password" ? options.appPassword
                                                           : options.passwordFile;
            field = *v;
        } else if (arg == "--rescan") {
            const auto* v = value();
            if (!v) return std::nullopt;
            int seconds = 0;
            const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), seconds);
            if (ec != std::errc() || end != v->data() + v->size() || seconds < 1) {
                error = "--rescan needs a number of seconds, at least 1";
                return std::nullopt;
            }
            options.rescanSeconds = seconds;
        } else if (arg == "--tls") {
            options.tls = true;
        } else if (arg == "--admin") {
            options.admin = true;
        } else if (arg == "--help" || arg == "-h") {
            // Returns at once, so the words after --help are not read and none of the checks below
            // apply, not even the one for --data.
            options.help = true;
            return options;
        } else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    if (options.dataDir.empty()) {
        error = "--data DIR is required";
        return std::nullopt;
    }
    // Both or neither: the two emptiness tests differ exactly when one of the pair is set without
    // the other.
    if (options.certFile.empty() != options.keyFile.empty()) {
        error = "--cert and --key go together";
        return std::nullopt;
    }
    // A certificate of one's own turns TLS on even without --tls.
    if (!options.certFile.empty()) options.tls = true;
    if (options.libraryDir.empty() != options.owner.empty()) {
        error = "--library and --owner go together";
        return std::nullopt;
    }
    // Each non-empty field adds 1, so --add-user together with --add-api-key gives 2 and is
    // refused.
    const int tasks =
        !options.addUser.empty() + !options.appPassword.empty() + !options.addApiKey.empty();
    if (tasks > 1) {
        error = "--add-user, --app-password and --add-api-key are separate runs";
        return std::nullopt;
    }
    if ((!options.addUser.empty() || !options.appPassword.empty()) &&
        options.passwordFile.empty()) {
        // Names whichever of the two was given; if both were given, the count above has already
        // refused the run.
        error = std::string(options.addUser.empty() ? "--app-password" : "--add-user") +
                " needs --password-file (the password is never an argument)";
        return std::nullopt;
    }
    // --password-file given alone, or with --add-api-key, is refused, since only --add-user and
    // --app-password take it.
    if (!options.passwordFile.empty() && options.addUser.empty() && options.appPassword.empty()) {
        error = "--password-file goes with --add-user or --app-password";
        return std::nullopt;
    }
    return options;
}

}  // namespace plastinka::service
