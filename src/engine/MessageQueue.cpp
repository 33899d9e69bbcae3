/*
 * Holds posted messages in a mutex-guarded queue until Deliver hands them on in posting order.
 * Objects are looked up by name at delivery, so the target need not exist yet when a message is
 * posted.
 */
#include "engine/MessageQueue.h"

#include <deque>
#include <mutex>

#include "engine/Debug.h"
#include "engine/GameObject.h"

namespace VellumEngine {
namespace {
struct Message {
    std::string object, method, argument;
};
std::mutex queueMutex;
std::deque<Message> queue;
}  // namespace

void MessageQueue::Post(std::string objectName, std::string method, std::string argument) {
    std::lock_guard lock(queueMutex);
    queue.push_back({std::move(objectName), std::move(method), std::move(argument)});
}

void MessageQueue::Deliver() {
    {
        std::lock_guard lock(queueMutex);
        if (queue.empty()) return;  // the usual frame: no queue is made
    }
    std::deque<Message> pending;
    {
        std::lock_guard lock(queueMutex);
        // Sending happens outside the lock, so a handler may Post; that message waits for the next
        // Deliver.
        pending.swap(queue);
    }
    for (const Message& m : pending) {
        if (GameObject* go = GameObject::Find(m.object)) go->SendMessage(m.method, m.argument);
        else Debug::LogWarning("SendMessage: object " + m.object + " not found!");
    }
}

}  // namespace VellumEngine
