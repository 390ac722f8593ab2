#pragma once

#include "Store.h"

namespace plastinka::service {

// The demo account, made once per data folder (later starts find it and do
// nothing):
//  - user 1, "Алексей Смирнов", login "demo", password "plastinka" (the
//    sign-in page shows them, this being a local demo service), with a
//    generated photo;
//  - about 40 recordings with Latin and Cyrillic artists and titles, some
//    titles holding " - " once or twice;
//  - 3 albums holding some of them;
//  - a catalogue of 300 recordings of ten other accounts, for search.
void seedDemo(Store& store);

constexpr int64_t kDemoUserId = 1;
constexpr const char* kDemoLogin = "demo";
constexpr const char* kDemoPassword = "plastinka";

}  // namespace plastinka::service
