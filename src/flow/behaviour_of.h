#pragma once
// Reaching another behaviour through a scene reference that may be unset or removed.
#include "platform/handle.h"
#include "platform/object.h"

namespace salvo {

/// The T on the referenced object, or null when the reference is unset, removed or holds no T.
template <class T>
T* behaviourOf(const ObjectRef& ref) {
    Object* o = ref.get();
    return o ? o->get<T>() : nullptr;
}

}  // namespace salvo
