#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text encodings of the scanning reader's input.
namespace plastinka::json {

enum class TextEncoding {
    UTF8,
    UTF16BigEndian,
    UTF16LittleEndian,
    UTF32BigEndian,
    UTF32LittleEndian,
    Latin1
};

// The encoding of a JSON text, told by its first four bytes (a JSON text
// starts with two ASCII characters): 00 00 00 xx UTF-32 BE, 00 xx 00 xx
// UTF-16 BE, xx 00 00 00 UTF-32 LE, xx 00 xx 00 UTF-16 LE, anything else
// (and anything shorter than four bytes) UTF-8.
TextEncoding detectEncoding(std::string_view bytes);

// `bytes` decoded from `encoding` and written as UTF-8, without a leading
// byte-order mark; nothing when the bytes are not valid in that encoding
// (for UTF-8: not well-formed; for UTF-16/32: a cut-off unit, a lone
// surrogate or a code point above U+10FFFF).
std::optional<std::string> toUtf8(std::string_view bytes, TextEncoding encoding);

}  // namespace plastinka::json
