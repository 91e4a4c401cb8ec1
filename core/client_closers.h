// Two ways of closing the client tried in turn: the second is asked only when the first finds no
// client (say, eMule's window first, then aMule over its External Connections), at its start or
// when its look ends with none. What follows (the wait, its end, giving it up) belongs to the
// closer that was asked last.
#pragma once

#include <optional>

#include "core/client_closer.h"

namespace hx {

class ClientClosers final : public ClientCloser {
 public:
  ClientClosers(ClientCloser& first, ClientCloser& second) noexcept : first_(first), second_(second) {}

  Started Start(PowerAction action) noexcept override {
    action_ = action;
    settled_.reset();
    asked_ = &first_;
    const Started started = first_.Start(action);
    if (started != Started::NoClient) return started;
    asked_ = &second_;
    return second_.Start(action);
  }
  bool Finished() noexcept override {
    if (asked_ == nullptr || settled_) return true;
    if (!asked_->Finished()) return false;
    if (asked_ != &first_ || first_.Result() != Outcome::NoClient) return true;
    // The first looked on after its start and found no client after all: the second's turn.
    asked_ = &second_;
    switch (second_.Start(action_)) {
      case Started::Closing:
        return false;
      case Started::NoClient:
        settled_ = Outcome::NoClient;
        break;
      case Started::NotAsked:
        settled_ = Outcome::NotAsked;
        break;
    }
    return true;
  }
  Outcome Result() noexcept override {
    if (settled_) return *settled_;
    return asked_ == nullptr ? Outcome::Ended : asked_->Result();
  }
  void Abandon() noexcept override {
    if (asked_ != nullptr) asked_->Abandon();
  }

 private:
  ClientCloser& first_;
  ClientCloser& second_;
  ClientCloser* asked_ = nullptr;
  PowerAction action_ = PowerAction::PowerOff;
  std::optional<Outcome> settled_;  // the second's start, when it came after the first's look
};

}  // namespace hx
