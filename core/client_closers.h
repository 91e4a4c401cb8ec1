// Two ways of closing the client tried in turn: the second is asked only when the first finds no
// client (say, eMule's window first, then aMule over its External Connections). What follows the
// start (the wait, its end, giving it up) belongs to the closer that was asked last.
#pragma once

#include "core/client_closer.h"

namespace hx {

class ClientClosers final : public ClientCloser {
 public:
  ClientClosers(ClientCloser& first, ClientCloser& second) noexcept : first_(first), second_(second) {}

  Started Start(PowerAction action) noexcept override {
    asked_ = &first_;
    const Started started = first_.Start(action);
    if (started != Started::NoClient) return started;
    asked_ = &second_;
    return second_.Start(action);
  }
  bool Finished() noexcept override { return asked_ == nullptr || asked_->Finished(); }
  void Abandon() noexcept override {
    if (asked_ != nullptr) asked_->Abandon();
  }

 private:
  ClientCloser& first_;
  ClientCloser& second_;
  ClientCloser* asked_ = nullptr;
};

}  // namespace hx
