#pragma once

#include <memory>
#include <utility>

namespace plastinka::inline platform {

// The lifetime of an object whose callbacks may be called after it is gone:
// an answer from the network, a timer, a seek that completes later. The
// object holds a Lifetime as a member and hands out guarded callbacks; once
// the object (and so its Lifetime) is destroyed, a guarded callback does
// nothing. Guards are made and called on the owner's thread; a Watch, taken
// there, may be carried to another thread and guard from there.
class Lifetime {
  public:
    class Watch {
      public:
        bool ended() const { return token_.expired(); }

        // `callback` wrapped so that it runs only while the owner lives.
        template <typename Callback>
        auto guard(Callback callback) const {
            return [token = token_, callback = std::move(callback)](auto&&... args) mutable {
                if (!token.expired()) callback(std::forward<decltype(args)>(args)...);
            };
        }

      private:
        friend class Lifetime;
        explicit Watch(std::weak_ptr<const int> token) : token_(std::move(token)) {}
        std::weak_ptr<const int> token_;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    Watch watch() const { return Watch(token_); }

    // Ends the lifetime before the owner's members go: a destructor that
    // cancels timers or requests calls this first, so that nothing its
    // cancelling sets off reaches the half-destroyed owner.
    void end() { token_.reset(); }

    template <typename Callback>
    auto guard(Callback callback) const {
        return watch().guard(std::move(callback));
    }

  private:
    std::shared_ptr<const int> token_ = std::make_shared<const int>(0);
};

}  // namespace plastinka::platform
