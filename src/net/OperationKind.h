#pragma once

#include <memory>
#include <string>

#include "platform/MainQueue.h"
#include "platform/transport/URLRequest.h"

namespace plastinka::inline net {

class HTTPRequestOperation;

// A request-operation class as a value: its name, the class it derives from,
// whether it will handle a request, and how to make one. The HTTP client
// keeps a list of these to choose the kind of each request.
struct OperationKind {
    const char* name;
    const OperationKind* parent;
    bool (*canProcessRequest)(const URLRequest& request);
    // Makes an operation of this kind; null for kinds below the HTTP one.
    std::shared_ptr<HTTPRequestOperation> (*make)(MainQueue& mainQueue, URLRequest request);

    bool derivesFrom(const OperationKind& other) const {
        for (const OperationKind* kind = this; kind; kind = kind->parent) {
            if (kind == &other) return true;
        }
        return false;
    }
};

}  // namespace plastinka::net
