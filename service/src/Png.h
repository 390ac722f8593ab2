#pragma once

#include <cstdint>
#include <string>

namespace plastinka::service {

// A square PNG portrait of the given size, drawn from the user id: a
// two-colour gradient with a lighter disc, different for each account.
// Written with stored (uncompressed) deflate blocks, so no zlib is needed.
std::string makeProfilePhotoPng(int64_t userId, int size);

}  // namespace plastinka::service
