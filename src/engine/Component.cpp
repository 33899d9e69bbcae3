/*
 * Forwards a component's transform and name to the scene object it belongs to; with none, reads
 * give null or an empty name.
 */
#include "engine/Component.h"

#include "engine/GameObject.h"

namespace VellumEngine {

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

const std::string& Component::name() const {
    static const std::string empty;
    return gameObject_ ? gameObject_->name() : empty;
}

void Component::setName(std::string name) {
    if (gameObject_) gameObject_->setName(std::move(name));
}

}  // namespace VellumEngine
