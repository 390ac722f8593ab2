#pragma once

#include <optional>

#include "json/Value.h"
#include "net/HTTPRequestOperation.h"

namespace plastinka::inline net {

// An operation for JSON answers: accepts "application/json", "text/json"
// and "text/javascript", and decodes the body with the streaming reader on
// the shared serial queue "org.plastinka.networking.json-request.processing".
// A body that does not parse, and an empty body, reach success with no value.
class JSONRequestOperation : public HTTPRequestOperation {
  public:
    static std::shared_ptr<JSONRequestOperation> create(MainQueue& mainQueue, URLRequest request);

    static const OperationKind& kind();
    const OperationKind& operationKind() const override { return kind(); }
    // Yes for a ".json" path, and otherwise as the HTTP rule answers for this
    // kind: yes. A registered JSON kind takes every request.
    static bool canProcessRequest(const URLRequest& request);

    const std::vector<std::string>& acceptableContentTypes() const override;

    // The decoded body, made once (when finished and the body is not empty);
    // null when there is none.
    const json::Value* responseJSON();
    // A decoding error; the streaming reader reports failures as "no value",
    // so this stays empty.
    std::optional<ErrorRecord> JSONError() const;

    std::optional<ErrorRecord> error() const override;
    void setCompletionBlockWithSuccess(SuccessCallback success, FailureCallback failure) override;

  protected:
    JSONRequestOperation(MainQueue& mainQueue, URLRequest request);
    ResponseValue successValue() override {
        return ResponseValue{nullptr, responseJSON(), nullptr};
    }

  private:
    bool decoded_ = false;
    std::optional<json::Value> responseJSON_;
    std::optional<ErrorRecord> JSONError_;
};

}  // namespace plastinka::net
