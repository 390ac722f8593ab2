#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/KtJsonStreamParserAdapter.h"
#include "json/KtJsonStreamParserState.h"
#include "json/KtJsonTokeniser.h"

namespace plastinka::json {

// Drives the tokeniser through the state machine and tells the adapter what
// it finds. One value per input (`multi` is never switched on).
class KtJsonStreamParser {
  public:
    KtJsonStreamParser(KtJsonStreamParserAdapter* delegate, unsigned maxDepth);

    // Reads `data` (the whole input, in one chunk).
    KtJsonStreamParserStatus parse(std::string_view data);

    const std::string& error() const { return error_; }
    unsigned maxDepth() const { return maxDepth_; }
    bool multi() const { return false; }

  private:
    KtJsonStreamParserStatus fail(std::string message);
    Value numberValue(const KtJsonTokeniser& tokeniser);

    KtJsonStreamParserAdapter* delegate_;
    unsigned maxDepth_;
    unsigned depth_ = 0;
    // states_[0] is the bottom (start) entry; room for maxDepth containers.
    std::vector<KtJsonStreamParserState::Id> states_;
    std::string error_;
};

}  // namespace plastinka::json
