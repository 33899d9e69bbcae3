#pragma once
#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Console.h"

namespace VellumEngine::UI {

// Who a listener is, so that RemoveListener finds it again (script functions compare as
// functions, not as the wrappers around them).
class ListenerKey {
public:
    virtual ~ListenerKey() = default;
    virtual bool Same(const ListenerKey& other) const = 0;
};

// An event of the UI (a button's onClick, a link click): listeners run in the order they
// were added; one that fails is reported and the others still run.
template <class... Args>
class UIEvent {
public:
    using Call = std::function<void(Args...)>;

    void AddListener(Call call, std::shared_ptr<ListenerKey> key = nullptr) {
        listeners_.push_back({std::move(call), std::move(key)});
    }
    void RemoveListener(const ListenerKey& key) {
        listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                        [&](const Listener& l) { return l.key && l.key->Same(key); }),
                         listeners_.end());
    }
    void RemoveAllListeners() { listeners_.clear(); }
    int listenerCount() const { return int(listeners_.size()); }

    void Invoke(Args... args) {
        auto listeners = listeners_;  // a listener may add or remove listeners
        for (const Listener& l : listeners) {
            try {
                l.call(args...);
            } catch (const std::exception& e) {
                Console::Write(LogType::Exception, e.what(), "a UI event listener");
            }
        }
    }

private:
    struct Listener {
        Call call;
        std::shared_ptr<ListenerKey> key;
    };
    std::vector<Listener> listeners_;
};

}  // namespace VellumEngine::UI
